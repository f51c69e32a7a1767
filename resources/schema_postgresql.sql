-- Template schema of Brightfen Gazeta for a PostgreSQL server (reached through psqlODBC),
-- for users who outgrow the embedded database file. Run it with psql on an empty database.
--
-- Names are deliberately left unquoted: the server folds them to lower case, so every
-- spelling the program uses (ARTICLE, Article, ID_FILE, Id_File) reaches the same table
-- and column. A quoted mixed-case name would match one spelling only.
-- The embedded engine compares text without regard to case; on the server, obtaining the
-- same (without citext, e.g. with a nondeterministic ICU collation) is left to the administrator.
-- Dates are ISO text ("YYYY-MM-DD" or "YYYY-MM-DD HH:MM:SS"), booleans 0/1, as in the file database.
-- Links are stored as full integers, so keys above 32767 still link; -1 means no link.

-- Dossiers, one row each; every Id_File and USERID refers to ID. The password (a salted hash) compares exactly.
CREATE TABLE PROFILES (
    ID             SERIAL PRIMARY KEY,
    FullName       VARCHAR(128),
    LoginName      VARCHAR(128),
    LoginPassword  VARCHAR(255),
    Administrator  SMALLINT NOT NULL DEFAULT 0,
    Image          BYTEA,
    Comment        TEXT,
    Custom00144243 VARCHAR(128)
);

-- Press articles, one row per article, in the column order the program declares.
CREATE TABLE ARTICLE (
    Id           SERIAL PRIMARY KEY,
    Id_File      INTEGER DEFAULT -1,
    Id_Magazine  INTEGER DEFAULT -1,
    State        VARCHAR(128),
    Title        VARCHAR(128),
    SubTitle     VARCHAR(128),
    Code         VARCHAR(128),
    Reference    VARCHAR(128),
    Language     VARCHAR(128),
    Country      VARCHAR(128),
    Appreciation VARCHAR(128),
    Subject      VARCHAR(128),
    Public       VARCHAR(128),
    Remark1      TEXT,
    Remark2      TEXT,
    BarCode      VARCHAR(128),
    Location     VARCHAR(255),
    Category     VARCHAR(255),
    Format       VARCHAR(128),
    Quality      VARCHAR(128),
    Number       VARCHAR(128),
    PressDate    VARCHAR(19),
    PressWeek    INTEGER,
    PressMonth   VARCHAR(128),
    PageNumber   INTEGER,
    PressNumber  INTEGER,
    Page         VARCHAR(128),
    Paragraph    VARCHAR(128),
    Line         VARCHAR(128),
    Mark         VARCHAR(128),
    WebLink1     VARCHAR(128),
    WebLink2     VARCHAR(128),
    WebLink3     VARCHAR(128),
    WebLink4     VARCHAR(128),
    WebLink5     VARCHAR(128),
    VideoLink1   VARCHAR(128),
    VideoLink2   VARCHAR(128),
    VideoLink3   VARCHAR(128),
    VideoLink4   VARCHAR(128),
    VideoLink5   VARCHAR(128),
    Img1         BYTEA,
    Img2         BYTEA,
    Img3         BYTEA,
    Img4         BYTEA,
    ImgMini1     BYTEA,
    ImgMini2     BYTEA,
    ImgMini3     BYTEA,
    ImgMini4     BYTEA,
    Misc01       VARCHAR(128),
    Misc02       VARCHAR(128),
    Misc03       VARCHAR(128),
    Misc04       VARCHAR(128),
    Misc05       VARCHAR(128),
    Misc06       VARCHAR(128),
    Misc07       VARCHAR(128),
    Misc08       VARCHAR(128),
    Misc09       VARCHAR(128),
    Misc10       VARCHAR(128),
    Misc11       TEXT,
    Misc12       TEXT,
    Date_Return  VARCHAR(19),
    Tag          VARCHAR(128),
    PressYear    INTEGER,
    Comment      TEXT,
    Keyword      TEXT,
    -- Kept by the embedded engine only (French order from an index); the server sorts by its own collation.
    TitleSortKey BYTEA
);

-- Magazines, shared by all dossiers (Id_File = -1), with their subscription.
CREATE TABLE MAGAZINE (
    Id                  SERIAL PRIMARY KEY,
    Id_Publisher        INTEGER DEFAULT -1,
    Id_File             INTEGER DEFAULT -1,
    Title               VARCHAR(128),
    MagType             VARCHAR(128),
    Category            VARCHAR(128),
    Format              VARCHAR(128),
    PressNumber         INTEGER,
    Name                VARCHAR(128),
    Address             VARCHAR(128),
    City                VARCHAR(128),
    CP                  VARCHAR(128),
    Country             VARCHAR(128),
    Phone               VARCHAR(128),
    Fax                 VARCHAR(128),
    Email               VARCHAR(128),
    WebSite             VARCHAR(128),
    Remark1             TEXT,
    Img1                BYTEA,
    ImgMini1            BYTEA,
    SubscriptionRef     VARCHAR(128),
    SubscriptionBegin   VARCHAR(19),
    SubscriptionEnd     VARCHAR(19),
    SubscriptionPrice   DOUBLE PRECISION,
    SubscriptionName    VARCHAR(128),
    SubscriptionAddress VARCHAR(128),
    SubscriptionCity    VARCHAR(128),
    SubscriptionCP      VARCHAR(128),
    SubscriptionCountry VARCHAR(128),
    SubscriptionPhone   VARCHAR(128),
    SubscriptionFax     VARCHAR(128),
    SubscriptionEmail   VARCHAR(128),
    SubscriptionWebSite VARCHAR(128),
    SubscriptionRemark1 TEXT,
    Misc01              VARCHAR(128),
    Misc02              VARCHAR(128),
    Misc03              VARCHAR(128),
    Misc04              VARCHAR(128),
    Misc05              VARCHAR(128),
    Misc06              VARCHAR(128),
    Misc07              VARCHAR(128)
);

-- Publishers, shared by all dossiers (Id_File = -1).
CREATE TABLE PUBLISHER (
    Id       SERIAL PRIMARY KEY,
    Id_File  INTEGER DEFAULT -1,
    Title    VARCHAR(128),
    Name     VARCHAR(128),
    Address  VARCHAR(128),
    City     VARCHAR(128),
    CP       VARCHAR(128),
    Country  VARCHAR(128),
    Phone    VARCHAR(128),
    Fax      VARCHAR(128),
    Email    VARCHAR(128),
    WebSite  VARCHAR(128),
    Remark1  TEXT,
    Img1     BYTEA,
    ImgMini1 BYTEA,
    Misc01   VARCHAR(128),
    Misc02   VARCHAR(128),
    Misc03   VARCHAR(128),
    Misc04   VARCHAR(128),
    Misc05   VARCHAR(128),
    Misc06   VARCHAR(128),
    Misc07   VARCHAR(128)
);

-- Authors, shared by all dossiers (Id_File = -1).
CREATE TABLE AUTHOR (
    Id          SERIAL PRIMARY KEY,
    Id_File     INTEGER DEFAULT -1,
    Name        VARCHAR(128),
    RealName    VARCHAR(128),
    Category    VARCHAR(128),
    Nationality VARCHAR(128),
    Language    VARCHAR(128),
    BirthDay    VARCHAR(19),
    DeathDay    VARCHAR(19),
    BirthCity   VARCHAR(128),
    Phone       VARCHAR(30),
    Fax         VARCHAR(30),
    Email       VARCHAR(128),
    WebSite     VARCHAR(128),
    Remark1     TEXT,
    Img1        BYTEA,
    ImgMini1    BYTEA,
    Misc01      VARCHAR(128),
    Misc02      VARCHAR(128),
    Misc03      VARCHAR(128),
    Misc04      VARCHAR(128),
    Misc05      VARCHAR(128),
    Misc06      TEXT,
    Misc07      TEXT
);

-- Authors of an article with their role, in insertion order.
CREATE TABLE L_AUTHOR (
    Id        SERIAL PRIMARY KEY,
    Id_File   INTEGER DEFAULT -1,
    Id_Author INTEGER DEFAULT -1,
    Id_Ref    INTEGER DEFAULT -1,
    Category  VARCHAR(128),
    Remark1   TEXT
);

-- Dated events of an article (no key column).
CREATE TABLE EVENT (
    Date_Event  VARCHAR(19),
    Description VARCHAR(255),
    Id_Ref      INTEGER DEFAULT -1,
    Id_File     INTEGER DEFAULT -1
);

-- Pictures of an article (DoType 0), author (1), publisher (2) or magazine (3); the picture itself is Images/Doc<Id>.jpg.
CREATE TABLE DOCUMENTIMG (
    Id      SERIAL PRIMARY KEY,
    Id_File INTEGER DEFAULT -1,
    Id_Ref  INTEGER DEFAULT -1,
    DoType  INTEGER DEFAULT 0,
    Title   VARCHAR(128),
    Img     BYTEA,
    ImgMini BYTEA
);

-- Files attached to a record (DoType as for pictures); the content is Files/File<Id>.f.
CREATE TABLE DOCUMENTFILE (
    Id       SERIAL PRIMARY KEY,
    Id_File  INTEGER DEFAULT -1,
    Id_Ref   INTEGER DEFAULT -1,
    DoType   INTEGER DEFAULT 0,
    Title    VARCHAR(255),
    FileIcon BYTEA,
    FileName VARCHAR(255),
    FileType VARCHAR(128),
    FileSize VARCHAR(128),
    Remark   VARCHAR(255)
);

-- Captions of the free fields, one row per dossier (no key column).
CREATE TABLE CUSTOMLAB (
    Id_File           INTEGER DEFAULT -1,
    Article_Misc01    VARCHAR(128),
    Article_Misc02    VARCHAR(128),
    Article_Misc03    VARCHAR(128),
    Article_Misc04    VARCHAR(128),
    Article_Misc05    VARCHAR(128),
    Article_Misc06    VARCHAR(128),
    Article_Misc07    VARCHAR(128),
    Article_Misc08    VARCHAR(128),
    Article_Misc09    VARCHAR(128),
    Article_Misc10    VARCHAR(128),
    Article_Misc11    VARCHAR(128),
    Article_Misc12    VARCHAR(128),
    Article_WebLink01 VARCHAR(128),
    Article_WebLink02 VARCHAR(128),
    Magazine_Misc01   VARCHAR(128),
    Magazine_Misc02   VARCHAR(128),
    Magazine_Misc03   VARCHAR(128),
    Magazine_Misc04   VARCHAR(128),
    Magazine_Misc05   VARCHAR(128),
    Magazine_Misc06   VARCHAR(128),
    Magazine_Misc07   VARCHAR(128),
    Publisher_Misc01  VARCHAR(128),
    Publisher_Misc02  VARCHAR(128),
    Publisher_Misc03  VARCHAR(128),
    Publisher_Misc04  VARCHAR(128),
    Publisher_Misc05  VARCHAR(128),
    Publisher_Misc06  VARCHAR(128),
    Publisher_Misc07  VARCHAR(128),
    Author_Misc01     VARCHAR(128),
    Author_Misc02     VARCHAR(128),
    Author_Misc03     VARCHAR(128),
    Author_Misc04     VARCHAR(128),
    Author_Misc05     VARCHAR(128),
    Author_Misc06     VARCHAR(128),
    Author_Misc07     VARCHAR(128)
);

-- Value lists of the drop-down fields, one value per line (CR LF).
CREATE TABLE COMBOITEMS (
    Id                   SERIAL PRIMARY KEY,
    Id_File              INTEGER DEFAULT -1,
    Article_Mark         TEXT,
    Article_Subject      TEXT,
    Article_Public       TEXT,
    Article_Appreciation TEXT,
    Article_Condition    TEXT,
    Article_Misc01       TEXT,
    Article_Misc02       TEXT,
    Article_Misc03       TEXT,
    Article_Misc04       TEXT,
    Article_Misc05       TEXT,
    Article_Misc06       TEXT,
    Article_Misc07       TEXT,
    Article_Misc08       TEXT,
    Article_Misc09       TEXT,
    Article_Misc10       TEXT,
    Author_Category      TEXT,
    Author_Misc01        TEXT,
    Author_Misc02        TEXT,
    Author_Misc03        TEXT,
    Author_Misc04        TEXT,
    Author_Misc05        TEXT,
    Author_Misc06        TEXT,
    Author_Misc07        TEXT,
    Publisher_Misc01     TEXT,
    Publisher_Misc02     TEXT,
    Publisher_Misc03     TEXT,
    Publisher_Misc04     TEXT,
    Publisher_Misc05     TEXT,
    Publisher_Misc06     TEXT,
    Publisher_Misc07     TEXT,
    Magazine_Format      TEXT,
    Magazine_Type        TEXT,
    Magazine_Misc01      TEXT,
    Magazine_Misc02      TEXT,
    Magazine_Misc03      TEXT,
    Magazine_Misc04      TEXT,
    Magazine_Misc05      TEXT,
    Magazine_Misc06      TEXT,
    Magazine_Misc07      TEXT,
    Country              TEXT,
    Nationality          TEXT,
    City                 TEXT,
    Language             TEXT,
    Borrower_Misc01      TEXT,
    Borrower_Misc02      TEXT,
    Borrower_Misc03      TEXT,
    Borrower_Misc04      TEXT,
    Borrower_Misc05      TEXT,
    Borrower_Misc06      TEXT,
    Borrower_Misc07      TEXT
);

-- Category tree, flattened depth-first in NodePos order.
CREATE TABLE TREE_CATEGORY (
    Id        SERIAL PRIMARY KEY,
    Id_File   INTEGER DEFAULT -1,
    NodeTitle VARCHAR(128),
    NodeLevel INTEGER DEFAULT 0,
    NodePos   INTEGER DEFAULT 0
);

-- Location tree, flattened depth-first in NodePos order, with each node's icon.
CREATE TABLE TREE_LOCATION (
    Id        SERIAL PRIMARY KEY,
    Id_File   INTEGER DEFAULT -1,
    NodeTitle VARCHAR(128),
    NodeLevel INTEGER DEFAULT 0,
    NodePos   INTEGER DEFAULT 0,
    NodeImg   BYTEA
);

-- A third tree of the same shape as the location tree; unused.
CREATE TABLE TREE_MISC (
    Id        SERIAL PRIMARY KEY,
    Id_File   INTEGER DEFAULT -1,
    NodeTitle VARCHAR(128),
    NodeLevel INTEGER DEFAULT 0,
    NodePos   INTEGER DEFAULT 0,
    NodeImg   BYTEA
);

-- Folders and saved queries of the query builder, flattened in NodePos order (NodeType 1 folder, 2 item).
CREATE TABLE SQL_TREE (
    Id        SERIAL PRIMARY KEY,
    Id_File   INTEGER DEFAULT -1,
    NodeTitle VARCHAR(128),
    NodeLevel INTEGER DEFAULT 0,
    NodePos   INTEGER DEFAULT 0,
    NodeType  INTEGER
);

-- Definition text of the saved queries of the query builder, one row per tree node (Id_Tree = SQL_TREE.Id).
CREATE TABLE SQL_QUERY (
    Id      SERIAL PRIMARY KEY,
    Id_Tree INTEGER DEFAULT -1,
    Query   TEXT,
    Remark  TEXT
);

-- Folders and saved statistics, flattened in NodePos order (NodeType 1 folder, 2 item).
CREATE TABLE STAT_TREE (
    Id        SERIAL PRIMARY KEY,
    Id_File   INTEGER DEFAULT -1,
    NodeTitle VARCHAR(128),
    NodeLevel INTEGER DEFAULT 0,
    NodePos   INTEGER DEFAULT 0,
    NodeType  INTEGER
);

-- Definition text of the saved statistics, one row per tree node (Id_Tree = STAT_TREE.Id).
CREATE TABLE STAT_QUERY (
    Id      SERIAL PRIMARY KEY,
    Id_Tree INTEGER DEFAULT -1,
    Query   TEXT,
    Remark  TEXT
);

-- History of backups and restores (no key column).
CREATE TABLE BACKUP (
    DateSav     VARCHAR(19),
    TimeSav     VARCHAR(5),
    Description VARCHAR(128),
    Path        VARCHAR(255)
);

-- Attribute values of type text by class, attribute and dossier (no key column). The row -99/-99/-99 holds the schema version.
CREATE TABLE OBJECT_VAL_STR (
    ID_CLASS     INTEGER,
    ID_ATTRIBUTE INTEGER,
    USERID       INTEGER,
    VALUE        VARCHAR(128)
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
    VALUE        SMALLINT NOT NULL DEFAULT 0
);

-- Attribute values of type memo by class, attribute and dossier (no key column).
CREATE TABLE OBJECT_VAL_MEMO (
    ID_CLASS     INTEGER,
    ID_ATTRIBUTE INTEGER,
    USERID       INTEGER,
    VALUE        TEXT
);

-- Attribute values of type bytes by class, attribute and dossier (no key column).
CREATE TABLE OBJECT_VAL_OLE (
    ID_CLASS     INTEGER,
    ID_ATTRIBUTE INTEGER,
    USERID       INTEGER,
    VALUE        BYTEA
);

-- Attribute values of type floating-point by class, attribute and dossier (no key column).
CREATE TABLE OBJECT_VAL_REAL (
    ID_CLASS     INTEGER,
    ID_ATTRIBUTE INTEGER,
    USERID       INTEGER,
    VALUE        DOUBLE PRECISION
);

-- Borrowers of the lending feature; no window uses them.
CREATE TABLE BORROWER (
    Id         SERIAL PRIMARY KEY,
    Id_File    INTEGER DEFAULT -1,
    Reference  VARCHAR(128),
    MemberDate VARCHAR(19),
    Name       VARCHAR(128),
    Address    VARCHAR(128),
    City       VARCHAR(128),
    CP         VARCHAR(128),
    Country    VARCHAR(128),
    Phone      VARCHAR(128),
    Fax        VARCHAR(128),
    Email      VARCHAR(128),
    WebSite    VARCHAR(128),
    Remark1    TEXT,
    Img1       BYTEA,
    ImgMini1   BYTEA,
    Misc01     VARCHAR(128),
    Misc02     VARCHAR(128),
    Misc03     VARCHAR(128),
    Misc04     VARCHAR(128),
    Misc05     VARCHAR(128),
    Misc06     VARCHAR(128),
    Misc07     VARCHAR(128)
);

-- Loans of the lending feature; no window uses them.
CREATE TABLE BOOK_LEND (
    Id          SERIAL PRIMARY KEY,
    Id_File     INTEGER DEFAULT -1,
    Id_Book     INTEGER DEFAULT -1,
    Id_Borrower INTEGER DEFAULT -1,
    Date_Lend   VARCHAR(19),
    Date_Return VARCHAR(19),
    Date_Limit  VARCHAR(19),
    Observation VARCHAR(255),
    Return      SMALLINT NOT NULL DEFAULT 0
);

-- Suppliers; no window uses them.
CREATE TABLE COMPANY (
    Id      SERIAL PRIMARY KEY,
    Id_File INTEGER DEFAULT -1,
    CoType  INTEGER,
    Title   VARCHAR(128),
    Name    VARCHAR(128),
    Address VARCHAR(128),
    City    VARCHAR(128),
    CP      VARCHAR(128),
    Country VARCHAR(128),
    Phone   VARCHAR(128),
    Fax     VARCHAR(128),
    Email   VARCHAR(128),
    WebSite VARCHAR(128),
    Remark1 TEXT
);

-- Lookups and sort orders of the lists (articles by dossier and title, satellite rows by owner,
-- reference lists by title or name, trees by position).
CREATE INDEX IX_ARTICLE_FILE_TITLE ON ARTICLE (Id_File, Title);
CREATE INDEX IX_ARTICLE_TITLE ON ARTICLE (Title);
CREATE INDEX IX_ARTICLE_MAGAZINE ON ARTICLE (Id_Magazine);
CREATE INDEX IX_ARTICLE_FILE_CODE ON ARTICLE (Id_File, Code);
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
