@start
PRINT "A"
@loop
GO SUB @sub: GO TO @loop
  @indented
@sub ; comment
RETURN
GOTO @start @sub @
@
