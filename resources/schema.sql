-- Template database of Brightfen Gazeta (SQLite). The build turns this file into
-- Ressources/DB/Data/Access/GAZETA.MDB; the program never creates tables itself, the
-- upgrade scripts change the schema of existing databases.
--
-- Text columns compare and sort without regard to case (COLLATE NOCASE), as users expect.
-- Dates are ISO text: "YYYY-MM-DD" or "YYYY-MM-DD HH:MM:SS". Booleans are 0/1.
-- Links are stored as full integers (not 16-bit), so keys above 32767 still link; -1 means no link.
-- There are no foreign keys: the program performs every cascade itself.

-- Dossiers, one row each; every Id_File and USERID refers to ID. The password (a salted hash) compares exactly.
-- CodeCount: the dossier's next automatic article code on a server, shared by every program
-- (NULL until a program moves its settings file's counter there); the file keeps it in the settings.
CREATE TABLE PROFILES (
    ID             INTEGER PRIMARY KEY AUTOINCREMENT,
    FullName       VARCHAR(128) COLLATE NOCASE,
    LoginName      VARCHAR(128) COLLATE NOCASE,
    LoginPassword  VARCHAR(255),
    Administrator  BOOLEAN NOT NULL DEFAULT 0,
    Image          BLOB,
    Comment        TEXT COLLATE NOCASE,
    Custom00144243 VARCHAR(128) COLLATE NOCASE,
    CodeCount      INTEGER
);

-- Press articles, one row per article, in the column order the program declares.
CREATE TABLE ARTICLE (
    Id           INTEGER PRIMARY KEY AUTOINCREMENT,
    Id_File      INTEGER DEFAULT -1,
    Id_Magazine  INTEGER DEFAULT -1,
    State        VARCHAR(128) COLLATE NOCASE,
    Title        VARCHAR(128) COLLATE NOCASE,
    SubTitle     VARCHAR(128) COLLATE NOCASE,
    Code         VARCHAR(128) COLLATE NOCASE,
    Reference    VARCHAR(128) COLLATE NOCASE,
    Language     VARCHAR(128) COLLATE NOCASE,
    Country      VARCHAR(128) COLLATE NOCASE,
    Appreciation VARCHAR(128) COLLATE NOCASE,
    Subject      VARCHAR(128) COLLATE NOCASE,
    Public       VARCHAR(128) COLLATE NOCASE,
    Remark1      TEXT COLLATE NOCASE,
    Remark2      TEXT COLLATE NOCASE,
    BarCode      VARCHAR(128) COLLATE NOCASE,
    Location     VARCHAR(255) COLLATE NOCASE,
    Category     VARCHAR(255) COLLATE NOCASE,
    Format       VARCHAR(128) COLLATE NOCASE,
    Quality      VARCHAR(128) COLLATE NOCASE,
    Number       VARCHAR(128) COLLATE NOCASE,
    PressDate    DATETIME,
    PressWeek    INTEGER,
    PressMonth   VARCHAR(128) COLLATE NOCASE,
    PageNumber   INTEGER,
    PressNumber  INTEGER,
    Page         VARCHAR(128) COLLATE NOCASE,
    Paragraph    VARCHAR(128) COLLATE NOCASE,
    Line         VARCHAR(128) COLLATE NOCASE,
    Mark         VARCHAR(128) COLLATE NOCASE,
    WebLink1     VARCHAR(128) COLLATE NOCASE,
    WebLink2     VARCHAR(128) COLLATE NOCASE,
    WebLink3     VARCHAR(128) COLLATE NOCASE,
    WebLink4     VARCHAR(128) COLLATE NOCASE,
    WebLink5     VARCHAR(128) COLLATE NOCASE,
    VideoLink1   VARCHAR(128) COLLATE NOCASE,
    VideoLink2   VARCHAR(128) COLLATE NOCASE,
    VideoLink3   VARCHAR(128) COLLATE NOCASE,
    VideoLink4   VARCHAR(128) COLLATE NOCASE,
    VideoLink5   VARCHAR(128) COLLATE NOCASE,
    Img1         BLOB,
    Img2         BLOB,
    Img3         BLOB,
    Img4         BLOB,
    ImgMini1     BLOB,
    ImgMini2     BLOB,
    ImgMini3     BLOB,
    ImgMini4     BLOB,
    Misc01       VARCHAR(128) COLLATE NOCASE,
    Misc02       VARCHAR(128) COLLATE NOCASE,
    Misc03       VARCHAR(128) COLLATE NOCASE,
    Misc04       VARCHAR(128) COLLATE NOCASE,
    Misc05       VARCHAR(128) COLLATE NOCASE,
    Misc06       VARCHAR(128) COLLATE NOCASE,
    Misc07       VARCHAR(128) COLLATE NOCASE,
    Misc08       VARCHAR(128) COLLATE NOCASE,
    Misc09       VARCHAR(128) COLLATE NOCASE,
    Misc10       VARCHAR(128) COLLATE NOCASE,
    Misc11       TEXT COLLATE NOCASE,
    Misc12       TEXT COLLATE NOCASE,
    Date_Return  DATETIME,
    Tag          VARCHAR(128) COLLATE NOCASE,
    PressYear    INTEGER,
    Comment      TEXT COLLATE NOCASE,
    Keyword      TEXT COLLATE NOCASE,
    -- The title's French sort key (a blob in French byte order), computed by the program. The
    -- declared width (the widest the query planner weighs) keeps the planner from taking its
    -- index for a narrow one and preferring it to the dossier's other indexes (keyword, title)
    -- for lists and statistics of a dossier.
    TitleSortKey BLOB(1024)
);

-- Magazines, shared by all dossiers (Id_File = -1), with their subscription.
CREATE TABLE MAGAZINE (
    Id                  INTEGER PRIMARY KEY AUTOINCREMENT,
    Id_Publisher        INTEGER DEFAULT -1,
    Id_File             INTEGER DEFAULT -1,
    Title               VARCHAR(128) COLLATE NOCASE,
    MagType             VARCHAR(128) COLLATE NOCASE,
    Category            VARCHAR(128) COLLATE NOCASE,
    Format              VARCHAR(128) COLLATE NOCASE,
    PressNumber         INTEGER,
    Name                VARCHAR(128) COLLATE NOCASE,
    Address             VARCHAR(128) COLLATE NOCASE,
    City                VARCHAR(128) COLLATE NOCASE,
    CP                  VARCHAR(128) COLLATE NOCASE,
    Country             VARCHAR(128) COLLATE NOCASE,
    Phone               VARCHAR(128) COLLATE NOCASE,
    Fax                 VARCHAR(128) COLLATE NOCASE,
    Email               VARCHAR(128) COLLATE NOCASE,
    WebSite             VARCHAR(128) COLLATE NOCASE,
    Remark1             TEXT COLLATE NOCASE,
    Img1                BLOB,
    ImgMini1            BLOB,
    SubscriptionRef     VARCHAR(128) COLLATE NOCASE,
    SubscriptionBegin   DATETIME,
    SubscriptionEnd     DATETIME,
    SubscriptionPrice   DOUBLE,
    SubscriptionName    VARCHAR(128) COLLATE NOCASE,
    SubscriptionAddress VARCHAR(128) COLLATE NOCASE,
    SubscriptionCity    VARCHAR(128) COLLATE NOCASE,
    SubscriptionCP      VARCHAR(128) COLLATE NOCASE,
    SubscriptionCountry VARCHAR(128) COLLATE NOCASE,
    SubscriptionPhone   VARCHAR(128) COLLATE NOCASE,
    SubscriptionFax     VARCHAR(128) COLLATE NOCASE,
    SubscriptionEmail   VARCHAR(128) COLLATE NOCASE,
    SubscriptionWebSite VARCHAR(128) COLLATE NOCASE,
    SubscriptionRemark1 TEXT COLLATE NOCASE,
    Misc01              VARCHAR(128) COLLATE NOCASE,
    Misc02              VARCHAR(128) COLLATE NOCASE,
    Misc03              VARCHAR(128) COLLATE NOCASE,
    Misc04              VARCHAR(128) COLLATE NOCASE,
    Misc05              VARCHAR(128) COLLATE NOCASE,
    Misc06              VARCHAR(128) COLLATE NOCASE,
    Misc07              VARCHAR(128) COLLATE NOCASE
);

-- Publishers, shared by all dossiers (Id_File = -1).
CREATE TABLE PUBLISHER (
    Id       INTEGER PRIMARY KEY AUTOINCREMENT,
    Id_File  INTEGER DEFAULT -1,
    Title    VARCHAR(128) COLLATE NOCASE,
    Name     VARCHAR(128) COLLATE NOCASE,
    Address  VARCHAR(128) COLLATE NOCASE,
    City     VARCHAR(128) COLLATE NOCASE,
    CP       VARCHAR(128) COLLATE NOCASE,
    Country  VARCHAR(128) COLLATE NOCASE,
    Phone    VARCHAR(128) COLLATE NOCASE,
    Fax      VARCHAR(128) COLLATE NOCASE,
    Email    VARCHAR(128) COLLATE NOCASE,
    WebSite  VARCHAR(128) COLLATE NOCASE,
    Remark1  TEXT COLLATE NOCASE,
    Img1     BLOB,
    ImgMini1 BLOB,
    Misc01   VARCHAR(128) COLLATE NOCASE,
    Misc02   VARCHAR(128) COLLATE NOCASE,
    Misc03   VARCHAR(128) COLLATE NOCASE,
    Misc04   VARCHAR(128) COLLATE NOCASE,
    Misc05   VARCHAR(128) COLLATE NOCASE,
    Misc06   VARCHAR(128) COLLATE NOCASE,
    Misc07   VARCHAR(128) COLLATE NOCASE
);

-- Authors, shared by all dossiers (Id_File = -1).
CREATE TABLE AUTHOR (
    Id          INTEGER PRIMARY KEY AUTOINCREMENT,
    Id_File     INTEGER DEFAULT -1,
    Name        VARCHAR(128) COLLATE NOCASE,
    RealName    VARCHAR(128) COLLATE NOCASE,
    Category    VARCHAR(128) COLLATE NOCASE,
    Nationality VARCHAR(128) COLLATE NOCASE,
    Language    VARCHAR(128) COLLATE NOCASE,
    BirthDay    DATETIME,
    DeathDay    DATETIME,
    BirthCity   VARCHAR(128) COLLATE NOCASE,
    Phone       VARCHAR(30) COLLATE NOCASE,
    Fax         VARCHAR(30) COLLATE NOCASE,
    Email       VARCHAR(128) COLLATE NOCASE,
    WebSite     VARCHAR(128) COLLATE NOCASE,
    Remark1     TEXT COLLATE NOCASE,
    Img1        BLOB,
    ImgMini1    BLOB,
    Misc01      VARCHAR(128) COLLATE NOCASE,
    Misc02      VARCHAR(128) COLLATE NOCASE,
    Misc03      VARCHAR(128) COLLATE NOCASE,
    Misc04      VARCHAR(128) COLLATE NOCASE,
    Misc05      VARCHAR(128) COLLATE NOCASE,
    Misc06      TEXT COLLATE NOCASE,
    Misc07      TEXT COLLATE NOCASE
);

-- Authors of an article with their role, in insertion order.
CREATE TABLE L_AUTHOR (
    Id        INTEGER PRIMARY KEY AUTOINCREMENT,
    Id_File   INTEGER DEFAULT -1,
    Id_Author INTEGER DEFAULT -1,
    Id_Ref    INTEGER DEFAULT -1,
    Category  VARCHAR(128) COLLATE NOCASE,
    Remark1   TEXT COLLATE NOCASE
);

-- Dated events of an article (no key column).
CREATE TABLE EVENT (
    Date_Event  DATETIME,
    Description VARCHAR(255) COLLATE NOCASE,
    Id_Ref      INTEGER DEFAULT -1,
    Id_File     INTEGER DEFAULT -1
);

-- Pictures of an article (DoType 0), author (1), publisher (2) or magazine (3); the picture itself is Images/Doc<Id>.jpg.
CREATE TABLE DOCUMENTIMG (
    Id      INTEGER PRIMARY KEY AUTOINCREMENT,
    Id_File INTEGER DEFAULT -1,
    Id_Ref  INTEGER DEFAULT -1,
    DoType  INTEGER DEFAULT 0,
    Title   VARCHAR(128) COLLATE NOCASE,
    Img     BLOB,
    ImgMini BLOB
);

-- Files attached to a record (DoType as for pictures); the content is Files/File<Id>.f.
CREATE TABLE DOCUMENTFILE (
    Id       INTEGER PRIMARY KEY AUTOINCREMENT,
    Id_File  INTEGER DEFAULT -1,
    Id_Ref   INTEGER DEFAULT -1,
    DoType   INTEGER DEFAULT 0,
    Title    VARCHAR(255) COLLATE NOCASE,
    FileIcon BLOB,
    FileName VARCHAR(255) COLLATE NOCASE,
    FileType VARCHAR(128) COLLATE NOCASE,
    FileSize VARCHAR(128) COLLATE NOCASE,
    Remark   VARCHAR(255) COLLATE NOCASE
);

-- Text read from the pictures (Kind 0, Id_Doc = DOCUMENTIMG.Id) and attached files (Kind 1,
-- Id_Doc = DOCUMENTFILE.Id) of articles, one row per document; the rows in State 0 are the
-- queue of what is still to read. State: 0 to read, 1 read, 2 failed, 3 corrected by hand
-- (never overwritten by a later reading). Reason: why the reading failed, or the pages of a
-- PDF that could not be read.
CREATE TABLE DOCUMENTTEXT (
    Id      INTEGER PRIMARY KEY AUTOINCREMENT,
    Kind    INTEGER NOT NULL,
    Id_Doc  INTEGER NOT NULL,
    Id_Ref  INTEGER DEFAULT -1,
    Id_File INTEGER DEFAULT -1,
    State   INTEGER NOT NULL DEFAULT 0,
    Content TEXT COLLATE NOCASE,
    Reason  VARCHAR(255) COLLATE NOCASE,
    Pages   INTEGER DEFAULT 0,
    Stamp   DATETIME
);

-- Captions of the free fields, one row per dossier (no key column).
CREATE TABLE CUSTOMLAB (
    Id_File           INTEGER DEFAULT -1,
    Article_Misc01    VARCHAR(128) COLLATE NOCASE,
    Article_Misc02    VARCHAR(128) COLLATE NOCASE,
    Article_Misc03    VARCHAR(128) COLLATE NOCASE,
    Article_Misc04    VARCHAR(128) COLLATE NOCASE,
    Article_Misc05    VARCHAR(128) COLLATE NOCASE,
    Article_Misc06    VARCHAR(128) COLLATE NOCASE,
    Article_Misc07    VARCHAR(128) COLLATE NOCASE,
    Article_Misc08    VARCHAR(128) COLLATE NOCASE,
    Article_Misc09    VARCHAR(128) COLLATE NOCASE,
    Article_Misc10    VARCHAR(128) COLLATE NOCASE,
    Article_Misc11    VARCHAR(128) COLLATE NOCASE,
    Article_Misc12    VARCHAR(128) COLLATE NOCASE,
    Article_WebLink01 VARCHAR(128) COLLATE NOCASE,
    Article_WebLink02 VARCHAR(128) COLLATE NOCASE,
    Magazine_Misc01   VARCHAR(128) COLLATE NOCASE,
    Magazine_Misc02   VARCHAR(128) COLLATE NOCASE,
    Magazine_Misc03   VARCHAR(128) COLLATE NOCASE,
    Magazine_Misc04   VARCHAR(128) COLLATE NOCASE,
    Magazine_Misc05   VARCHAR(128) COLLATE NOCASE,
    Magazine_Misc06   VARCHAR(128) COLLATE NOCASE,
    Magazine_Misc07   VARCHAR(128) COLLATE NOCASE,
    Publisher_Misc01  VARCHAR(128) COLLATE NOCASE,
    Publisher_Misc02  VARCHAR(128) COLLATE NOCASE,
    Publisher_Misc03  VARCHAR(128) COLLATE NOCASE,
    Publisher_Misc04  VARCHAR(128) COLLATE NOCASE,
    Publisher_Misc05  VARCHAR(128) COLLATE NOCASE,
    Publisher_Misc06  VARCHAR(128) COLLATE NOCASE,
    Publisher_Misc07  VARCHAR(128) COLLATE NOCASE,
    Author_Misc01     VARCHAR(128) COLLATE NOCASE,
    Author_Misc02     VARCHAR(128) COLLATE NOCASE,
    Author_Misc03     VARCHAR(128) COLLATE NOCASE,
    Author_Misc04     VARCHAR(128) COLLATE NOCASE,
    Author_Misc05     VARCHAR(128) COLLATE NOCASE,
    Author_Misc06     VARCHAR(128) COLLATE NOCASE,
    Author_Misc07     VARCHAR(128) COLLATE NOCASE
);

-- Value lists of the drop-down fields, one value per line (CR LF).
CREATE TABLE COMBOITEMS (
    Id                   INTEGER PRIMARY KEY AUTOINCREMENT,
    Id_File              INTEGER DEFAULT -1,
    Article_Mark         TEXT COLLATE NOCASE,
    Article_Subject      TEXT COLLATE NOCASE,
    Article_Public       TEXT COLLATE NOCASE,
    Article_Appreciation TEXT COLLATE NOCASE,
    Article_Condition    TEXT COLLATE NOCASE,
    Article_Misc01       TEXT COLLATE NOCASE,
    Article_Misc02       TEXT COLLATE NOCASE,
    Article_Misc03       TEXT COLLATE NOCASE,
    Article_Misc04       TEXT COLLATE NOCASE,
    Article_Misc05       TEXT COLLATE NOCASE,
    Article_Misc06       TEXT COLLATE NOCASE,
    Article_Misc07       TEXT COLLATE NOCASE,
    Article_Misc08       TEXT COLLATE NOCASE,
    Article_Misc09       TEXT COLLATE NOCASE,
    Article_Misc10       TEXT COLLATE NOCASE,
    Author_Category      TEXT COLLATE NOCASE,
    Author_Misc01        TEXT COLLATE NOCASE,
    Author_Misc02        TEXT COLLATE NOCASE,
    Author_Misc03        TEXT COLLATE NOCASE,
    Author_Misc04        TEXT COLLATE NOCASE,
    Author_Misc05        TEXT COLLATE NOCASE,
    Author_Misc06        TEXT COLLATE NOCASE,
    Author_Misc07        TEXT COLLATE NOCASE,
    Publisher_Misc01     TEXT COLLATE NOCASE,
    Publisher_Misc02     TEXT COLLATE NOCASE,
    Publisher_Misc03     TEXT COLLATE NOCASE,
    Publisher_Misc04     TEXT COLLATE NOCASE,
    Publisher_Misc05     TEXT COLLATE NOCASE,
    Publisher_Misc06     TEXT COLLATE NOCASE,
    Publisher_Misc07     TEXT COLLATE NOCASE,
    Magazine_Format      TEXT COLLATE NOCASE,
    Magazine_Type        TEXT COLLATE NOCASE,
    Magazine_Misc01      TEXT COLLATE NOCASE,
    Magazine_Misc02      TEXT COLLATE NOCASE,
    Magazine_Misc03      TEXT COLLATE NOCASE,
    Magazine_Misc04      TEXT COLLATE NOCASE,
    Magazine_Misc05      TEXT COLLATE NOCASE,
    Magazine_Misc06      TEXT COLLATE NOCASE,
    Magazine_Misc07      TEXT COLLATE NOCASE,
    Country              TEXT COLLATE NOCASE,
    Nationality          TEXT COLLATE NOCASE,
    City                 TEXT COLLATE NOCASE,
    Language             TEXT COLLATE NOCASE,
    Borrower_Misc01      TEXT COLLATE NOCASE,
    Borrower_Misc02      TEXT COLLATE NOCASE,
    Borrower_Misc03      TEXT COLLATE NOCASE,
    Borrower_Misc04      TEXT COLLATE NOCASE,
    Borrower_Misc05      TEXT COLLATE NOCASE,
    Borrower_Misc06      TEXT COLLATE NOCASE,
    Borrower_Misc07      TEXT COLLATE NOCASE
);

-- Category tree, flattened depth-first in NodePos order.
CREATE TABLE TREE_CATEGORY (
    Id        INTEGER PRIMARY KEY AUTOINCREMENT,
    Id_File   INTEGER DEFAULT -1,
    NodeTitle VARCHAR(128) COLLATE NOCASE,
    NodeLevel INTEGER DEFAULT 0,
    NodePos   INTEGER DEFAULT 0
);

-- Location tree, flattened depth-first in NodePos order, with each node's icon.
CREATE TABLE TREE_LOCATION (
    Id        INTEGER PRIMARY KEY AUTOINCREMENT,
    Id_File   INTEGER DEFAULT -1,
    NodeTitle VARCHAR(128) COLLATE NOCASE,
    NodeLevel INTEGER DEFAULT 0,
    NodePos   INTEGER DEFAULT 0,
    NodeImg   BLOB
);

-- The version of each tree, raised by every save of its rows: a tree window saves only
-- the tree it read.
CREATE TABLE TREE_VERSION (
    TreeName VARCHAR(32) COLLATE NOCASE PRIMARY KEY,
    Version  INTEGER NOT NULL DEFAULT 0
);
INSERT INTO TREE_VERSION (TreeName, Version) VALUES ('TREE_CATEGORY', 0);
INSERT INTO TREE_VERSION (TreeName, Version) VALUES ('TREE_LOCATION', 0);
INSERT INTO TREE_VERSION (TreeName, Version) VALUES ('TREE_MISC', 0);

-- A third tree of the same shape as the location tree; unused.
CREATE TABLE TREE_MISC (
    Id        INTEGER PRIMARY KEY AUTOINCREMENT,
    Id_File   INTEGER DEFAULT -1,
    NodeTitle VARCHAR(128) COLLATE NOCASE,
    NodeLevel INTEGER DEFAULT 0,
    NodePos   INTEGER DEFAULT 0,
    NodeImg   BLOB
);

-- Folders and saved queries of the query builder, flattened in NodePos order (NodeType 1 folder, 2 item).
CREATE TABLE SQL_TREE (
    Id        INTEGER PRIMARY KEY AUTOINCREMENT,
    Id_File   INTEGER DEFAULT -1,
    NodeTitle VARCHAR(128) COLLATE NOCASE,
    NodeLevel INTEGER DEFAULT 0,
    NodePos   INTEGER DEFAULT 0,
    NodeType  INTEGER
);

-- Definition text of the saved queries of the query builder, one row per tree node (Id_Tree = SQL_TREE.Id).
CREATE TABLE SQL_QUERY (
    Id      INTEGER PRIMARY KEY AUTOINCREMENT,
    Id_Tree INTEGER DEFAULT -1,
    "Query" TEXT COLLATE NOCASE,
    Remark  TEXT COLLATE NOCASE
);

-- Folders and saved statistics, flattened in NodePos order (NodeType 1 folder, 2 item).
CREATE TABLE STAT_TREE (
    Id        INTEGER PRIMARY KEY AUTOINCREMENT,
    Id_File   INTEGER DEFAULT -1,
    NodeTitle VARCHAR(128) COLLATE NOCASE,
    NodeLevel INTEGER DEFAULT 0,
    NodePos   INTEGER DEFAULT 0,
    NodeType  INTEGER
);

-- Definition text of the saved statistics, one row per tree node (Id_Tree = STAT_TREE.Id).
CREATE TABLE STAT_QUERY (
    Id      INTEGER PRIMARY KEY AUTOINCREMENT,
    Id_Tree INTEGER DEFAULT -1,
    "Query" TEXT COLLATE NOCASE,
    Remark  TEXT COLLATE NOCASE
);

-- History of backups and restores (no key column).
CREATE TABLE BACKUP (
    DateSav     DATETIME,
    TimeSav     VARCHAR(5) COLLATE NOCASE,
    Description VARCHAR(128) COLLATE NOCASE,
    Path        VARCHAR(255) COLLATE NOCASE
);

-- Attribute values of type text by class, attribute and dossier (no key column). The row -99/-99/-99 holds the schema version.
CREATE TABLE OBJECT_VAL_STR (
    ID_CLASS     INTEGER,
    ID_ATTRIBUTE INTEGER,
    USERID       INTEGER,
    VALUE        VARCHAR(128) COLLATE NOCASE
);

-- Attribute values of type integer by class, attribute and dossier (no key column).
CREATE TABLE OBJECT_VAL_INT (
    ID_CLASS     INTEGER,
    ID_ATTRIBUTE INTEGER,
    USERID       INTEGER,
    VALUE        INTEGER
);

-- Attribute values of type boolean by class, attribute and dossier (no key column).
CREATE TABLE OBJECT_VAL_BIT (
    ID_CLASS     INTEGER,
    ID_ATTRIBUTE INTEGER,
    USERID       INTEGER,
    VALUE        BOOLEAN NOT NULL DEFAULT 0
);

-- Attribute values of type memo by class, attribute and dossier (no key column).
CREATE TABLE OBJECT_VAL_MEMO (
    ID_CLASS     INTEGER,
    ID_ATTRIBUTE INTEGER,
    USERID       INTEGER,
    VALUE        TEXT COLLATE NOCASE
);

-- Attribute values of type bytes by class, attribute and dossier (no key column).
CREATE TABLE OBJECT_VAL_OLE (
    ID_CLASS     INTEGER,
    ID_ATTRIBUTE INTEGER,
    USERID       INTEGER,
    VALUE        BLOB
);

-- Attribute values of type floating-point by class, attribute and dossier (no key column).
CREATE TABLE OBJECT_VAL_REAL (
    ID_CLASS     INTEGER,
    ID_ATTRIBUTE INTEGER,
    USERID       INTEGER,
    VALUE        DOUBLE
);

-- Borrowers of the lending feature; no window uses them.
CREATE TABLE BORROWER (
    Id         INTEGER PRIMARY KEY AUTOINCREMENT,
    Id_File    INTEGER DEFAULT -1,
    Reference  VARCHAR(128) COLLATE NOCASE,
    MemberDate DATETIME,
    Name       VARCHAR(128) COLLATE NOCASE,
    Address    VARCHAR(128) COLLATE NOCASE,
    City       VARCHAR(128) COLLATE NOCASE,
    CP         VARCHAR(128) COLLATE NOCASE,
    Country    VARCHAR(128) COLLATE NOCASE,
    Phone      VARCHAR(128) COLLATE NOCASE,
    Fax        VARCHAR(128) COLLATE NOCASE,
    Email      VARCHAR(128) COLLATE NOCASE,
    WebSite    VARCHAR(128) COLLATE NOCASE,
    Remark1    TEXT COLLATE NOCASE,
    Img1       BLOB,
    ImgMini1   BLOB,
    Misc01     VARCHAR(128) COLLATE NOCASE,
    Misc02     VARCHAR(128) COLLATE NOCASE,
    Misc03     VARCHAR(128) COLLATE NOCASE,
    Misc04     VARCHAR(128) COLLATE NOCASE,
    Misc05     VARCHAR(128) COLLATE NOCASE,
    Misc06     VARCHAR(128) COLLATE NOCASE,
    Misc07     VARCHAR(128) COLLATE NOCASE
);

-- Loans of the lending feature; no window uses them.
CREATE TABLE BOOK_LEND (
    Id          INTEGER PRIMARY KEY AUTOINCREMENT,
    Id_File     INTEGER DEFAULT -1,
    Id_Book     INTEGER DEFAULT -1,
    Id_Borrower INTEGER DEFAULT -1,
    Date_Lend   DATETIME,
    Date_Return DATETIME,
    Date_Limit  DATETIME,
    Observation VARCHAR(255) COLLATE NOCASE,
    Return      BOOLEAN NOT NULL DEFAULT 0
);

-- Suppliers; no window uses them.
CREATE TABLE COMPANY (
    Id      INTEGER PRIMARY KEY AUTOINCREMENT,
    Id_File INTEGER DEFAULT -1,
    CoType  INTEGER,
    Title   VARCHAR(128) COLLATE NOCASE,
    Name    VARCHAR(128) COLLATE NOCASE,
    Address VARCHAR(128) COLLATE NOCASE,
    City    VARCHAR(128) COLLATE NOCASE,
    CP      VARCHAR(128) COLLATE NOCASE,
    Country VARCHAR(128) COLLATE NOCASE,
    Phone   VARCHAR(128) COLLATE NOCASE,
    Fax     VARCHAR(128) COLLATE NOCASE,
    Email   VARCHAR(128) COLLATE NOCASE,
    WebSite VARCHAR(128) COLLATE NOCASE,
    Remark1 TEXT COLLATE NOCASE
);

-- Lookups and sort orders of the lists (articles by dossier and title, satellite rows by owner,
-- reference lists by title or name, trees by position).
CREATE INDEX IX_ARTICLE_FILE_TITLE ON ARTICLE (Id_File, Title);
CREATE INDEX IX_ARTICLE_TITLE ON ARTICLE (Title);
CREATE INDEX IX_ARTICLE_MAGAZINE ON ARTICLE (Id_Magazine);
-- The keyword search reads every keyword text of a dossier in key order: from this index alone,
-- without the article rows (and their thumbnails) around them.
CREATE INDEX IX_ARTICLE_FILE_KEYWORD ON ARTICLE (Id_File, Id, Keyword);
-- An article code is looked up within its dossier (the import's duplicate test).
CREATE INDEX IX_ARTICLE_FILE_CODE ON ARTICLE (Id_File, Code);
-- The date and magazine orders of a dossier's article list: its first rows read from an index.
CREATE INDEX IX_ARTICLE_FILE_DATE ON ARTICLE (Id_File, PressDate);
CREATE INDEX IX_ARTICLE_FILE_MAGAZINE ON ARTICLE (Id_File, Id_Magazine);
-- The French order of titles, whole table (with the dossier, so that a dossier condition reads
-- the index alone) and by dossier, read from an index. A title changed
-- by any program loses its key (the trigger); the program computes missing keys again.
CREATE INDEX IX_ARTICLE_TITLE_SORT ON ARTICLE (TitleSortKey, Id_File);
CREATE INDEX IX_ARTICLE_FILE_TITLE_SORT ON ARTICLE (Id_File, TitleSortKey);
CREATE TRIGGER TR_ARTICLE_TITLE_SORT AFTER UPDATE OF Title ON ARTICLE
WHEN NEW.TitleSortKey IS OLD.TitleSortKey
BEGIN
    UPDATE ARTICLE SET TitleSortKey = NULL WHERE Id = NEW.Id;
END;
CREATE INDEX IX_L_AUTHOR_REF ON L_AUTHOR (Id_Ref);
CREATE INDEX IX_L_AUTHOR_AUTHOR ON L_AUTHOR (Id_Author);
CREATE INDEX IX_EVENT_REF_DATE ON EVENT (Id_Ref, Date_Event);
CREATE INDEX IX_DOCUMENTIMG_REF_TYPE ON DOCUMENTIMG (Id_Ref, DoType);
CREATE INDEX IX_DOCUMENTFILE_REF_TYPE ON DOCUMENTFILE (Id_Ref, DoType);
CREATE INDEX IX_MAGAZINE_TITLE ON MAGAZINE (Title);
CREATE INDEX IX_MAGAZINE_PUBLISHER ON MAGAZINE (Id_Publisher);
CREATE INDEX IX_PUBLISHER_TITLE ON PUBLISHER (Title);
CREATE INDEX IX_AUTHOR_NAME ON AUTHOR (Name);
CREATE INDEX IX_TREE_CATEGORY_POS ON TREE_CATEGORY (NodePos);
CREATE INDEX IX_TREE_LOCATION_POS ON TREE_LOCATION (NodePos);
CREATE INDEX IX_SQL_TREE_POS ON SQL_TREE (NodePos);
CREATE INDEX IX_SQL_QUERY_TREE ON SQL_QUERY (Id_Tree);
CREATE INDEX IX_STAT_TREE_POS ON STAT_TREE (NodePos);
CREATE INDEX IX_STAT_QUERY_TREE ON STAT_QUERY (Id_Tree);

CREATE UNIQUE INDEX IX_DOCUMENTTEXT_DOC ON DOCUMENTTEXT (Kind, Id_Doc);
CREATE INDEX IX_DOCUMENTTEXT_STATE ON DOCUMENTTEXT (State, Id);
CREATE INDEX IX_DOCUMENTTEXT_REF ON DOCUMENTTEXT (Id_Ref);

-- The full-text index of the articles, rowid = ARTICLE.Id. Its words are read by the
-- program's French tokenizer (accents, case and ligatures folded, elisions split, Snowball
-- stems), which the program registers on its connections: other SQLite tools can read every
-- other table, not this one. Title: title and subtitle; Keywords; Comment; Body: subject,
-- remarks, free fields, authors, magazine and publisher; Pictures and Files: the text read
-- from the article's pictures and attached files.
CREATE VIRTUAL TABLE ARTICLE_FTS USING fts5(Title, Keywords, Comment, Body, Pictures, Files, tokenize=gazeta_fr);

-- A new database is created at the program's schema version.
INSERT INTO OBJECT_VAL_STR (ID_CLASS, ID_ATTRIBUTE, USERID, VALUE) VALUES (-99, -99, -99, '1.36');
-- The form of the full-text index's terms (search/FullTextIndex.h): an index of another form is written again.
INSERT INTO OBJECT_VAL_STR (ID_CLASS, ID_ATTRIBUTE, USERID, VALUE) VALUES (-98, -98, -98, '2');
