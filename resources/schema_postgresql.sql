-- Template schema of Brightfen Gazeta for a PostgreSQL server (reached through psqlODBC),
-- for users who outgrow the embedded database file. Run it with psql on an empty database.
--
-- Names are deliberately left unquoted: the server folds them to lower case, so every
-- spelling the program uses (ARTICLE, Article, ID_FILE, Id_File) reaches the same table
-- and column. A quoted mixed-case name would match one spelling only.
-- Texts sort the French way and compare without regard to case through the ICU collation
-- "french" given to every text column. The server refuses LIKE under such a collation: the
-- program runs its LIKE as ILIKE under the plain "C" collation, which ignores the case of
-- unaccented letters as the file database's LIKE does. The password column compares exactly.
-- Dates are ISO text ("YYYY-MM-DD" or "YYYY-MM-DD HH:MM:SS"), booleans 0/1, as in the file database.
-- Links are stored as full integers, so keys above 32767 still link; -1 means no link.

-- Every text column sorts the French way and compares without regard to case, accents
-- significant, as in the file database (needs a server built with ICU, as Debian's is).
CREATE COLLATION french (provider = icu, locale = 'fr-FR-u-ks-level2', deterministic = false);

-- The full-text index (ARTICLE_FTS.Words) holds the terms the program works out itself, the
-- same as on the file: it writes them as a tsvector and queries them as a tsquery. The text
-- search configuration below is kept for older programs sharing the server.
CREATE EXTENSION IF NOT EXISTS unaccent;
CREATE TEXT SEARCH DICTIONARY gazeta_fr_stem (TEMPLATE = snowball, Language = french);
CREATE TEXT SEARCH CONFIGURATION gazeta_fr (COPY = french);
ALTER TEXT SEARCH CONFIGURATION gazeta_fr
    ALTER MAPPING FOR asciiword, asciihword, hword_asciipart, word, hword, hword_part, numword, numhword,
                      hword_numpart, int, uint, float, sfloat, version
    WITH unaccent, gazeta_fr_stem;

-- Dossiers, one row each; every Id_File and USERID refers to ID. The password (a salted hash) compares exactly.
-- CodeCount: the dossier's next automatic article code on a server, shared by every program
-- (NULL until a program moves its settings file's counter there); the file keeps it in the settings.
CREATE TABLE PROFILES (
    ID             SERIAL PRIMARY KEY,
    FullName       VARCHAR(128) COLLATE french,
    LoginName      VARCHAR(128) COLLATE french,
    LoginPassword  VARCHAR(255),
    Administrator  SMALLINT NOT NULL DEFAULT 0,
    Image          BYTEA,
    Comment        TEXT COLLATE french,
    Custom00144243 VARCHAR(128) COLLATE french,
    CodeCount      INTEGER
);

-- Press articles, one row per article, in the column order the program declares.
CREATE TABLE ARTICLE (
    Id           SERIAL PRIMARY KEY,
    Id_File      INTEGER DEFAULT -1,
    Id_Magazine  INTEGER DEFAULT -1,
    State        VARCHAR(128) COLLATE french,
    Title        VARCHAR(128) COLLATE french,
    SubTitle     VARCHAR(128) COLLATE french,
    Code         VARCHAR(128) COLLATE french,
    Reference    VARCHAR(128) COLLATE french,
    Language     VARCHAR(128) COLLATE french,
    Country      VARCHAR(128) COLLATE french,
    Appreciation VARCHAR(128) COLLATE french,
    Subject      VARCHAR(128) COLLATE french,
    Public       VARCHAR(128) COLLATE french,
    Remark1      TEXT COLLATE french,
    Remark2      TEXT COLLATE french,
    BarCode      VARCHAR(128) COLLATE french,
    Location     VARCHAR(255) COLLATE french,
    Category     VARCHAR(255) COLLATE french,
    Format       VARCHAR(128) COLLATE french,
    Quality      VARCHAR(128) COLLATE french,
    Number       VARCHAR(128) COLLATE french,
    PressDate    VARCHAR(19) COLLATE french,
    PressWeek    INTEGER,
    PressMonth   VARCHAR(128) COLLATE french,
    PageNumber   INTEGER,
    PressNumber  INTEGER,
    Page         VARCHAR(128) COLLATE french,
    Paragraph    VARCHAR(128) COLLATE french,
    Line         VARCHAR(128) COLLATE french,
    Mark         VARCHAR(128) COLLATE french,
    WebLink1     VARCHAR(128) COLLATE french,
    WebLink2     VARCHAR(128) COLLATE french,
    WebLink3     VARCHAR(128) COLLATE french,
    WebLink4     VARCHAR(128) COLLATE french,
    WebLink5     VARCHAR(128) COLLATE french,
    VideoLink1   VARCHAR(128) COLLATE french,
    VideoLink2   VARCHAR(128) COLLATE french,
    VideoLink3   VARCHAR(128) COLLATE french,
    VideoLink4   VARCHAR(128) COLLATE french,
    VideoLink5   VARCHAR(128) COLLATE french,
    Img1         BYTEA,
    Img2         BYTEA,
    Img3         BYTEA,
    Img4         BYTEA,
    ImgMini1     BYTEA,
    ImgMini2     BYTEA,
    ImgMini3     BYTEA,
    ImgMini4     BYTEA,
    Misc01       VARCHAR(128) COLLATE french,
    Misc02       VARCHAR(128) COLLATE french,
    Misc03       VARCHAR(128) COLLATE french,
    Misc04       VARCHAR(128) COLLATE french,
    Misc05       VARCHAR(128) COLLATE french,
    Misc06       VARCHAR(128) COLLATE french,
    Misc07       VARCHAR(128) COLLATE french,
    Misc08       VARCHAR(128) COLLATE french,
    Misc09       VARCHAR(128) COLLATE french,
    Misc10       VARCHAR(128) COLLATE french,
    Misc11       TEXT COLLATE french,
    Misc12       TEXT COLLATE french,
    Date_Return  VARCHAR(19) COLLATE french,
    Tag          VARCHAR(128) COLLATE french,
    PressYear    INTEGER,
    Comment      TEXT COLLATE french,
    Keyword      TEXT COLLATE french,
    -- Kept by the embedded engine only (French order from an index); the server sorts by its own collation.
    TitleSortKey BYTEA
);

-- Magazines, shared by all dossiers (Id_File = -1), with their subscription.
CREATE TABLE MAGAZINE (
    Id                  SERIAL PRIMARY KEY,
    Id_Publisher        INTEGER DEFAULT -1,
    Id_File             INTEGER DEFAULT -1,
    Title               VARCHAR(128) COLLATE french,
    MagType             VARCHAR(128) COLLATE french,
    Category            VARCHAR(128) COLLATE french,
    Format              VARCHAR(128) COLLATE french,
    PressNumber         INTEGER,
    Name                VARCHAR(128) COLLATE french,
    Address             VARCHAR(128) COLLATE french,
    City                VARCHAR(128) COLLATE french,
    CP                  VARCHAR(128) COLLATE french,
    Country             VARCHAR(128) COLLATE french,
    Phone               VARCHAR(128) COLLATE french,
    Fax                 VARCHAR(128) COLLATE french,
    Email               VARCHAR(128) COLLATE french,
    WebSite             VARCHAR(128) COLLATE french,
    Remark1             TEXT COLLATE french,
    Img1                BYTEA,
    ImgMini1            BYTEA,
    SubscriptionRef     VARCHAR(128) COLLATE french,
    SubscriptionBegin   VARCHAR(19) COLLATE french,
    SubscriptionEnd     VARCHAR(19) COLLATE french,
    SubscriptionPrice   DOUBLE PRECISION,
    SubscriptionName    VARCHAR(128) COLLATE french,
    SubscriptionAddress VARCHAR(128) COLLATE french,
    SubscriptionCity    VARCHAR(128) COLLATE french,
    SubscriptionCP      VARCHAR(128) COLLATE french,
    SubscriptionCountry VARCHAR(128) COLLATE french,
    SubscriptionPhone   VARCHAR(128) COLLATE french,
    SubscriptionFax     VARCHAR(128) COLLATE french,
    SubscriptionEmail   VARCHAR(128) COLLATE french,
    SubscriptionWebSite VARCHAR(128) COLLATE french,
    SubscriptionRemark1 TEXT COLLATE french,
    Misc01              VARCHAR(128) COLLATE french,
    Misc02              VARCHAR(128) COLLATE french,
    Misc03              VARCHAR(128) COLLATE french,
    Misc04              VARCHAR(128) COLLATE french,
    Misc05              VARCHAR(128) COLLATE french,
    Misc06              VARCHAR(128) COLLATE french,
    Misc07              VARCHAR(128) COLLATE french
);

-- Publishers, shared by all dossiers (Id_File = -1).
CREATE TABLE PUBLISHER (
    Id       SERIAL PRIMARY KEY,
    Id_File  INTEGER DEFAULT -1,
    Title    VARCHAR(128) COLLATE french,
    Name     VARCHAR(128) COLLATE french,
    Address  VARCHAR(128) COLLATE french,
    City     VARCHAR(128) COLLATE french,
    CP       VARCHAR(128) COLLATE french,
    Country  VARCHAR(128) COLLATE french,
    Phone    VARCHAR(128) COLLATE french,
    Fax      VARCHAR(128) COLLATE french,
    Email    VARCHAR(128) COLLATE french,
    WebSite  VARCHAR(128) COLLATE french,
    Remark1  TEXT COLLATE french,
    Img1     BYTEA,
    ImgMini1 BYTEA,
    Misc01   VARCHAR(128) COLLATE french,
    Misc02   VARCHAR(128) COLLATE french,
    Misc03   VARCHAR(128) COLLATE french,
    Misc04   VARCHAR(128) COLLATE french,
    Misc05   VARCHAR(128) COLLATE french,
    Misc06   VARCHAR(128) COLLATE french,
    Misc07   VARCHAR(128) COLLATE french
);

-- Authors, shared by all dossiers (Id_File = -1).
CREATE TABLE AUTHOR (
    Id          SERIAL PRIMARY KEY,
    Id_File     INTEGER DEFAULT -1,
    Name        VARCHAR(128) COLLATE french,
    RealName    VARCHAR(128) COLLATE french,
    Category    VARCHAR(128) COLLATE french,
    Nationality VARCHAR(128) COLLATE french,
    Language    VARCHAR(128) COLLATE french,
    BirthDay    VARCHAR(19) COLLATE french,
    DeathDay    VARCHAR(19) COLLATE french,
    BirthCity   VARCHAR(128) COLLATE french,
    Phone       VARCHAR(30) COLLATE french,
    Fax         VARCHAR(30) COLLATE french,
    Email       VARCHAR(128) COLLATE french,
    WebSite     VARCHAR(128) COLLATE french,
    Remark1     TEXT COLLATE french,
    Img1        BYTEA,
    ImgMini1    BYTEA,
    Misc01      VARCHAR(128) COLLATE french,
    Misc02      VARCHAR(128) COLLATE french,
    Misc03      VARCHAR(128) COLLATE french,
    Misc04      VARCHAR(128) COLLATE french,
    Misc05      VARCHAR(128) COLLATE french,
    Misc06      TEXT COLLATE french,
    Misc07      TEXT COLLATE french
);

-- Authors of an article with their role, in insertion order.
CREATE TABLE L_AUTHOR (
    Id        SERIAL PRIMARY KEY,
    Id_File   INTEGER DEFAULT -1,
    Id_Author INTEGER DEFAULT -1,
    Id_Ref    INTEGER DEFAULT -1,
    Category  VARCHAR(128) COLLATE french,
    Remark1   TEXT COLLATE french
);

-- Dated events of an article (no key column).
CREATE TABLE EVENT (
    Date_Event  VARCHAR(19) COLLATE french,
    Description VARCHAR(255) COLLATE french,
    Id_Ref      INTEGER DEFAULT -1,
    Id_File     INTEGER DEFAULT -1
);

-- Pictures of an article (DoType 0), author (1), publisher (2) or magazine (3); the picture itself is Images/Doc<Id>.jpg.
CREATE TABLE DOCUMENTIMG (
    Id      SERIAL PRIMARY KEY,
    Id_File INTEGER DEFAULT -1,
    Id_Ref  INTEGER DEFAULT -1,
    DoType  INTEGER DEFAULT 0,
    Title   VARCHAR(128) COLLATE french,
    Img     BYTEA,
    ImgMini BYTEA
);

-- Files attached to a record (DoType as for pictures); the content is Files/File<Id>.f.
CREATE TABLE DOCUMENTFILE (
    Id       SERIAL PRIMARY KEY,
    Id_File  INTEGER DEFAULT -1,
    Id_Ref   INTEGER DEFAULT -1,
    DoType   INTEGER DEFAULT 0,
    Title    VARCHAR(255) COLLATE french,
    FileIcon BYTEA,
    FileName VARCHAR(255) COLLATE french,
    FileType VARCHAR(128) COLLATE french,
    FileSize VARCHAR(128) COLLATE french,
    Remark   VARCHAR(255) COLLATE french
);

-- Text read from the pictures (Kind 0, Id_Doc = DOCUMENTIMG.Id) and attached files (Kind 1,
-- Id_Doc = DOCUMENTFILE.Id) of articles, one row per document; the rows in State 0 are the
-- queue of what is still to read. State: 0 to read, 1 read, 2 failed, 3 corrected by hand
-- (never overwritten by a later reading). Reason: why the reading failed, or the pages of a
-- PDF that could not be read.
CREATE TABLE DOCUMENTTEXT (
    Id      SERIAL PRIMARY KEY,
    Kind    INTEGER NOT NULL,
    Id_Doc  INTEGER NOT NULL,
    Id_Ref  INTEGER DEFAULT -1,
    Id_File INTEGER DEFAULT -1,
    State   INTEGER NOT NULL DEFAULT 0,
    Content TEXT COLLATE french,
    Reason  VARCHAR(255) COLLATE french,
    Pages   INTEGER DEFAULT 0,
    Stamp   VARCHAR(19) COLLATE french
);

-- The full-text index of the articles, Id = ARTICLE.Id: the indexed texts (Title: title and
-- subtitle; Keywords; Comment; Body: subject, remarks, free fields, authors, magazine and
-- publisher; Pictures and Files: the text read from the article's pictures and attached
-- files) and their words, weighted A title, B pictures, C files, D the rest.
CREATE TABLE ARTICLE_FTS (
    Id       INTEGER PRIMARY KEY,
    Title    TEXT,
    Keywords TEXT,
    Comment  TEXT,
    Body     TEXT,
    Pictures TEXT,
    Files    TEXT,
    Words    tsvector
);

-- Captions of the free fields, one row per dossier (no key column).
CREATE TABLE CUSTOMLAB (
    Id_File           INTEGER DEFAULT -1,
    Article_Misc01    VARCHAR(128) COLLATE french,
    Article_Misc02    VARCHAR(128) COLLATE french,
    Article_Misc03    VARCHAR(128) COLLATE french,
    Article_Misc04    VARCHAR(128) COLLATE french,
    Article_Misc05    VARCHAR(128) COLLATE french,
    Article_Misc06    VARCHAR(128) COLLATE french,
    Article_Misc07    VARCHAR(128) COLLATE french,
    Article_Misc08    VARCHAR(128) COLLATE french,
    Article_Misc09    VARCHAR(128) COLLATE french,
    Article_Misc10    VARCHAR(128) COLLATE french,
    Article_Misc11    VARCHAR(128) COLLATE french,
    Article_Misc12    VARCHAR(128) COLLATE french,
    Article_WebLink01 VARCHAR(128) COLLATE french,
    Article_WebLink02 VARCHAR(128) COLLATE french,
    Magazine_Misc01   VARCHAR(128) COLLATE french,
    Magazine_Misc02   VARCHAR(128) COLLATE french,
    Magazine_Misc03   VARCHAR(128) COLLATE french,
    Magazine_Misc04   VARCHAR(128) COLLATE french,
    Magazine_Misc05   VARCHAR(128) COLLATE french,
    Magazine_Misc06   VARCHAR(128) COLLATE french,
    Magazine_Misc07   VARCHAR(128) COLLATE french,
    Publisher_Misc01  VARCHAR(128) COLLATE french,
    Publisher_Misc02  VARCHAR(128) COLLATE french,
    Publisher_Misc03  VARCHAR(128) COLLATE french,
    Publisher_Misc04  VARCHAR(128) COLLATE french,
    Publisher_Misc05  VARCHAR(128) COLLATE french,
    Publisher_Misc06  VARCHAR(128) COLLATE french,
    Publisher_Misc07  VARCHAR(128) COLLATE french,
    Author_Misc01     VARCHAR(128) COLLATE french,
    Author_Misc02     VARCHAR(128) COLLATE french,
    Author_Misc03     VARCHAR(128) COLLATE french,
    Author_Misc04     VARCHAR(128) COLLATE french,
    Author_Misc05     VARCHAR(128) COLLATE french,
    Author_Misc06     VARCHAR(128) COLLATE french,
    Author_Misc07     VARCHAR(128) COLLATE french
);

-- Value lists of the drop-down fields, one value per line (CR LF).
CREATE TABLE COMBOITEMS (
    Id                   SERIAL PRIMARY KEY,
    Id_File              INTEGER DEFAULT -1,
    Article_Mark         TEXT COLLATE french,
    Article_Subject      TEXT COLLATE french,
    Article_Public       TEXT COLLATE french,
    Article_Appreciation TEXT COLLATE french,
    Article_Condition    TEXT COLLATE french,
    Article_Misc01       TEXT COLLATE french,
    Article_Misc02       TEXT COLLATE french,
    Article_Misc03       TEXT COLLATE french,
    Article_Misc04       TEXT COLLATE french,
    Article_Misc05       TEXT COLLATE french,
    Article_Misc06       TEXT COLLATE french,
    Article_Misc07       TEXT COLLATE french,
    Article_Misc08       TEXT COLLATE french,
    Article_Misc09       TEXT COLLATE french,
    Article_Misc10       TEXT COLLATE french,
    Author_Category      TEXT COLLATE french,
    Author_Misc01        TEXT COLLATE french,
    Author_Misc02        TEXT COLLATE french,
    Author_Misc03        TEXT COLLATE french,
    Author_Misc04        TEXT COLLATE french,
    Author_Misc05        TEXT COLLATE french,
    Author_Misc06        TEXT COLLATE french,
    Author_Misc07        TEXT COLLATE french,
    Publisher_Misc01     TEXT COLLATE french,
    Publisher_Misc02     TEXT COLLATE french,
    Publisher_Misc03     TEXT COLLATE french,
    Publisher_Misc04     TEXT COLLATE french,
    Publisher_Misc05     TEXT COLLATE french,
    Publisher_Misc06     TEXT COLLATE french,
    Publisher_Misc07     TEXT COLLATE french,
    Magazine_Format      TEXT COLLATE french,
    Magazine_Type        TEXT COLLATE french,
    Magazine_Misc01      TEXT COLLATE french,
    Magazine_Misc02      TEXT COLLATE french,
    Magazine_Misc03      TEXT COLLATE french,
    Magazine_Misc04      TEXT COLLATE french,
    Magazine_Misc05      TEXT COLLATE french,
    Magazine_Misc06      TEXT COLLATE french,
    Magazine_Misc07      TEXT COLLATE french,
    Country              TEXT COLLATE french,
    Nationality          TEXT COLLATE french,
    City                 TEXT COLLATE french,
    Language             TEXT COLLATE french,
    Borrower_Misc01      TEXT COLLATE french,
    Borrower_Misc02      TEXT COLLATE french,
    Borrower_Misc03      TEXT COLLATE french,
    Borrower_Misc04      TEXT COLLATE french,
    Borrower_Misc05      TEXT COLLATE french,
    Borrower_Misc06      TEXT COLLATE french,
    Borrower_Misc07      TEXT COLLATE french
);

-- Category tree, flattened depth-first in NodePos order.
CREATE TABLE TREE_CATEGORY (
    Id        SERIAL PRIMARY KEY,
    Id_File   INTEGER DEFAULT -1,
    NodeTitle VARCHAR(128) COLLATE french,
    NodeLevel INTEGER DEFAULT 0,
    NodePos   INTEGER DEFAULT 0
);

-- Location tree, flattened depth-first in NodePos order, with each node's icon.
CREATE TABLE TREE_LOCATION (
    Id        SERIAL PRIMARY KEY,
    Id_File   INTEGER DEFAULT -1,
    NodeTitle VARCHAR(128) COLLATE french,
    NodeLevel INTEGER DEFAULT 0,
    NodePos   INTEGER DEFAULT 0,
    NodeImg   BYTEA
);

-- The version of each tree, raised by every save of its rows: a tree window saves only
-- the tree it read.
CREATE TABLE TREE_VERSION (
    TreeName VARCHAR(32) COLLATE french PRIMARY KEY,
    Version  INTEGER NOT NULL DEFAULT 0
);
INSERT INTO TREE_VERSION (TreeName, Version) VALUES ('TREE_CATEGORY', 0);
INSERT INTO TREE_VERSION (TreeName, Version) VALUES ('TREE_LOCATION', 0);
INSERT INTO TREE_VERSION (TreeName, Version) VALUES ('TREE_MISC', 0);

-- A third tree of the same shape as the location tree; unused.
CREATE TABLE TREE_MISC (
    Id        SERIAL PRIMARY KEY,
    Id_File   INTEGER DEFAULT -1,
    NodeTitle VARCHAR(128) COLLATE french,
    NodeLevel INTEGER DEFAULT 0,
    NodePos   INTEGER DEFAULT 0,
    NodeImg   BYTEA
);

-- Folders and saved queries of the query builder, flattened in NodePos order (NodeType 1 folder, 2 item).
CREATE TABLE SQL_TREE (
    Id        SERIAL PRIMARY KEY,
    Id_File   INTEGER DEFAULT -1,
    NodeTitle VARCHAR(128) COLLATE french,
    NodeLevel INTEGER DEFAULT 0,
    NodePos   INTEGER DEFAULT 0,
    NodeType  INTEGER
);

-- Definition text of the saved queries of the query builder, one row per tree node (Id_Tree = SQL_TREE.Id).
CREATE TABLE SQL_QUERY (
    Id      SERIAL PRIMARY KEY,
    Id_Tree INTEGER DEFAULT -1,
    Query   TEXT COLLATE french,
    Remark  TEXT COLLATE french
);

-- Folders and saved statistics, flattened in NodePos order (NodeType 1 folder, 2 item).
CREATE TABLE STAT_TREE (
    Id        SERIAL PRIMARY KEY,
    Id_File   INTEGER DEFAULT -1,
    NodeTitle VARCHAR(128) COLLATE french,
    NodeLevel INTEGER DEFAULT 0,
    NodePos   INTEGER DEFAULT 0,
    NodeType  INTEGER
);

-- Definition text of the saved statistics, one row per tree node (Id_Tree = STAT_TREE.Id).
CREATE TABLE STAT_QUERY (
    Id      SERIAL PRIMARY KEY,
    Id_Tree INTEGER DEFAULT -1,
    Query   TEXT COLLATE french,
    Remark  TEXT COLLATE french
);

-- History of backups and restores (no key column).
CREATE TABLE BACKUP (
    DateSav     VARCHAR(19) COLLATE french,
    TimeSav     VARCHAR(5) COLLATE french,
    Description VARCHAR(128) COLLATE french,
    Path        VARCHAR(255) COLLATE french
);

-- Attribute values of type text by class, attribute and dossier (no key column). The row -99/-99/-99 holds the schema version.
CREATE TABLE OBJECT_VAL_STR (
    ID_CLASS     INTEGER,
    ID_ATTRIBUTE INTEGER,
    USERID       INTEGER,
    VALUE        VARCHAR(128) COLLATE french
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
    VALUE        TEXT COLLATE french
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
    Reference  VARCHAR(128) COLLATE french,
    MemberDate VARCHAR(19) COLLATE french,
    Name       VARCHAR(128) COLLATE french,
    Address    VARCHAR(128) COLLATE french,
    City       VARCHAR(128) COLLATE french,
    CP         VARCHAR(128) COLLATE french,
    Country    VARCHAR(128) COLLATE french,
    Phone      VARCHAR(128) COLLATE french,
    Fax        VARCHAR(128) COLLATE french,
    Email      VARCHAR(128) COLLATE french,
    WebSite    VARCHAR(128) COLLATE french,
    Remark1    TEXT COLLATE french,
    Img1       BYTEA,
    ImgMini1   BYTEA,
    Misc01     VARCHAR(128) COLLATE french,
    Misc02     VARCHAR(128) COLLATE french,
    Misc03     VARCHAR(128) COLLATE french,
    Misc04     VARCHAR(128) COLLATE french,
    Misc05     VARCHAR(128) COLLATE french,
    Misc06     VARCHAR(128) COLLATE french,
    Misc07     VARCHAR(128) COLLATE french
);

-- Loans of the lending feature; no window uses them.
CREATE TABLE BOOK_LEND (
    Id          SERIAL PRIMARY KEY,
    Id_File     INTEGER DEFAULT -1,
    Id_Book     INTEGER DEFAULT -1,
    Id_Borrower INTEGER DEFAULT -1,
    Date_Lend   VARCHAR(19) COLLATE french,
    Date_Return VARCHAR(19) COLLATE french,
    Date_Limit  VARCHAR(19) COLLATE french,
    Observation VARCHAR(255) COLLATE french,
    Return      SMALLINT NOT NULL DEFAULT 0
);

-- Suppliers; no window uses them.
CREATE TABLE COMPANY (
    Id      SERIAL PRIMARY KEY,
    Id_File INTEGER DEFAULT -1,
    CoType  INTEGER,
    Title   VARCHAR(128) COLLATE french,
    Name    VARCHAR(128) COLLATE french,
    Address VARCHAR(128) COLLATE french,
    City    VARCHAR(128) COLLATE french,
    CP      VARCHAR(128) COLLATE french,
    Country VARCHAR(128) COLLATE french,
    Phone   VARCHAR(128) COLLATE french,
    Fax     VARCHAR(128) COLLATE french,
    Email   VARCHAR(128) COLLATE french,
    WebSite VARCHAR(128) COLLATE french,
    Remark1 TEXT COLLATE french
);

-- Lookups and sort orders of the lists (articles by dossier and title, satellite rows by owner,
-- reference lists by title or name, trees by position).
-- Missing titles first, as the program sorts them: the article list's first
-- page in title order is read from these indexes.
CREATE INDEX IX_ARTICLE_FILE_TITLE ON ARTICLE (Id_File, Title NULLS FIRST);
CREATE INDEX IX_ARTICLE_TITLE ON ARTICLE (Title NULLS FIRST);
CREATE INDEX IX_ARTICLE_MAGAZINE ON ARTICLE (Id_Magazine);
CREATE INDEX IX_ARTICLE_FILE_CODE ON ARTICLE (Id_File, Code);
CREATE INDEX IX_ARTICLE_FILE_DATE ON ARTICLE (Id_File, PressDate NULLS FIRST);
CREATE INDEX IX_ARTICLE_FILE_MAGAZINE ON ARTICLE (Id_File, Id_Magazine);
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
CREATE INDEX IX_ARTICLE_FTS_WORDS ON ARTICLE_FTS USING GIN (Words);

-- Changes seen by the other programs sharing the server: one row per table, dossier and
-- statement, written by the triggers below (RowKey: the one row, or the one article, author,
-- ... that the rows belong to; NULL when the statement reached several). Each program polls
-- the highest Id and ignores the rows of its own connection (Backend); rows older than a day
-- are deleted by the programs at start-up.
CREATE TABLE IF NOT EXISTS CHANGE_LOG (Id BIGSERIAL PRIMARY KEY, TableName VARCHAR(32) NOT NULL, Id_File INTEGER, RowKey INTEGER, Backend INTEGER NOT NULL DEFAULT pg_backend_pid(), At TIMESTAMP NOT NULL DEFAULT LOCALTIMESTAMP);
CREATE INDEX IF NOT EXISTS IX_CHANGE_LOG_AT ON CHANGE_LOG (At);
CREATE OR REPLACE FUNCTION gazeta_log_changes() RETURNS trigger LANGUAGE plpgsql AS $$ DECLARE picked text := format('SELECT %s AS f, %s AS k FROM ', VARIADIC TG_ARGV); rows text; BEGIN IF TG_OP = 'INSERT' THEN rows := picked || 'changed'; ELSIF TG_OP = 'DELETE' THEN rows := picked || 'gone'; ELSE rows := picked || 'changed UNION ALL ' || picked || 'gone'; END IF; EXECUTE format('INSERT INTO change_log (tablename, id_file, rowkey) SELECT %L, f, CASE WHEN COUNT(DISTINCT k) = 1 THEN MIN(k) END FROM (%s) AS c GROUP BY f', upper(TG_TABLE_NAME), rows); RETURN NULL; END $$;
CREATE OR REPLACE FUNCTION gazeta_watch_table(tbl text, file_expr text, key_expr text) RETURNS void LANGUAGE plpgsql AS $$ BEGIN EXECUTE format('DROP TRIGGER IF EXISTS tr_%1$s_log_insert ON %1$s', tbl); EXECUTE format('DROP TRIGGER IF EXISTS tr_%1$s_log_update ON %1$s', tbl); EXECUTE format('DROP TRIGGER IF EXISTS tr_%1$s_log_delete ON %1$s', tbl); EXECUTE format('CREATE TRIGGER tr_%1$s_log_insert AFTER INSERT ON %1$s REFERENCING NEW TABLE AS changed FOR EACH STATEMENT EXECUTE FUNCTION gazeta_log_changes(%2$L, %3$L)', tbl, file_expr, key_expr); EXECUTE format('CREATE TRIGGER tr_%1$s_log_update AFTER UPDATE ON %1$s REFERENCING OLD TABLE AS gone NEW TABLE AS changed FOR EACH STATEMENT EXECUTE FUNCTION gazeta_log_changes(%2$L, %3$L)', tbl, file_expr, key_expr); EXECUTE format('CREATE TRIGGER tr_%1$s_log_delete AFTER DELETE ON %1$s REFERENCING OLD TABLE AS gone FOR EACH STATEMENT EXECUTE FUNCTION gazeta_log_changes(%2$L, %3$L)', tbl, file_expr, key_expr); END $$;
SET client_min_messages = warning;
SELECT gazeta_watch_table('article', 'Id_File', 'Id');
SELECT gazeta_watch_table('profiles', 'ID', 'ID');
SELECT gazeta_watch_table('l_author', 'Id_File', 'Id_Ref');
SELECT gazeta_watch_table('event', 'Id_File', 'Id_Ref');
SELECT gazeta_watch_table('documentimg', 'Id_File', 'Id_Ref');
SELECT gazeta_watch_table('documentfile', 'Id_File', 'Id_Ref');
SELECT gazeta_watch_table('magazine', 'Id_File', 'Id');
SELECT gazeta_watch_table('publisher', 'Id_File', 'Id');
SELECT gazeta_watch_table('author', 'Id_File', 'Id');
SELECT gazeta_watch_table('comboitems', 'Id_File', 'Id');
SELECT gazeta_watch_table('customlab', 'Id_File', 'NULL::integer');
SELECT gazeta_watch_table('tree_category', 'Id_File', 'Id');
SELECT gazeta_watch_table('tree_location', 'Id_File', 'Id');
SELECT gazeta_watch_table('tree_version', 'NULL::integer', 'NULL::integer');

-- A new database is created at the program's schema version.
INSERT INTO OBJECT_VAL_STR (ID_CLASS, ID_ATTRIBUTE, USERID, VALUE) VALUES (-99, -99, -99, '1.36');
-- The form of the full-text index's terms (search/FullTextIndex.h): an index of another form is written again.
INSERT INTO OBJECT_VAL_STR (ID_CLASS, ID_ATTRIBUTE, USERID, VALUE) VALUES (-98, -98, -98, '2');

