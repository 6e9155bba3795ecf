REM Squares and cubes, jumping to labels
LET n=1
@loop
GO SUB @show
LET n=n+1
IF n<=10 THEN GO TO @loop
PRINT "Done"
STOP
@show
PRINT n;" squared is ";n*n;", cubed ";n*n*n
RETURN
