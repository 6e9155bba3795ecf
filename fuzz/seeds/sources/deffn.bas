10 DEF FN a(x,y)=x*y
20 DEF FN p()=7
30 PRINT FN a(2,3);FN p()
