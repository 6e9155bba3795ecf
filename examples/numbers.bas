REM Numbers in memory-saving forms: convert with /o
DIM a(10)
FOR i=1 TO 10
LET a(i)=i*i+3
NEXT i
LET s=0
FOR i=1 TO 10
LET s=s+a(i)
NEXT i
PRINT "Sum of the squares, plus 3 each: ";s
PRINT "Pi to 3 places: ";INT (PI*1000+0.5)/1000
PRINT "1E3 is ";1E3;", .5e-3 is ";.5e-3
