PRINT "A""B";"";"
PRINT "open
