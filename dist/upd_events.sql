/* Change announcements for programs sharing the database through a server:
   every change of a table posts the event CHANGED_<table> when its
   transaction commits, and CHANGED_<table>_BY_<attachment> as often, so that
   a program can tell its own changes from the others' and read the table
   again only after someone else's.
   Each trigger is made only where it is missing, so running this script
   again changes nothing. */

SET TERM ^ ;
EXECUTE BLOCK
AS
  DECLARE TABLE_NAME VARCHAR(31);
BEGIN
  FOR SELECT TRIM(R.RDB$RELATION_NAME) FROM RDB$RELATIONS R
      WHERE R.RDB$RELATION_NAME IN ('SMETA', 'S_WORKS', 'S_MATERIALS', 'S_KOEF', 'S_PAYMENT',
              'OBJ_PARAM', 'S_TOOLS', 'TREE', 'CUSTOMERS', 'CONTRACTORS', 'OBJECTS', 'WORKS',
              'MATERIALS', 'KOEF', 'TOOLS', 'STORES', 'TYPE_CUST', 'TYPE_CONT', 'TYPE_OBJ',
              'TYPE_WORK', 'TYPE_MATER', 'TYPE_KOEF', 'TYPE_TOOL', 'TYPE_STORE', 'ST_MATERIALS',
              'ST_OPERS', 'CFG', 'CURR')
        AND NOT EXISTS (SELECT 1 FROM RDB$TRIGGERS T
                        WHERE T.RDB$TRIGGER_NAME = 'TR_' || TRIM(R.RDB$RELATION_NAME) || '_CHANGED')
      INTO :TABLE_NAME
  DO
    EXECUTE STATEMENT 'CREATE TRIGGER TR_' || TABLE_NAME || '_CHANGED FOR ' || TABLE_NAME ||
      ' ACTIVE AFTER INSERT OR UPDATE OR DELETE POSITION 100 AS BEGIN POST_EVENT ''CHANGED_' ||
      TABLE_NAME || '''; POST_EVENT ''CHANGED_' || TABLE_NAME || '_BY_'' || CURRENT_CONNECTION; END';
END^
SET TERM ; ^
