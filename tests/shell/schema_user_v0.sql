-- The operator table as the old schema had it: F_UserPass of 10 characters, which held the
-- password itself. Replaces the current table; the same text runs on SQLite and PostgreSQL.
-- Statements end with a line that holds only ";".

DROP TABLE IF EXISTS T_USER
;
CREATE TABLE T_USER (
    F_UserId    VARCHAR(10),
    F_UserName  VARCHAR(30),
    F_UserPass  VARCHAR(10),
    F_UserPhone VARCHAR(30),
    F_AddTime   VARCHAR(14),
    F_JobNum    VARCHAR(20),
    CONSTRAINT PK_T_USER PRIMARY KEY (F_UserId)
)
;
