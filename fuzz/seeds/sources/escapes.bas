10 PRINT "\a\{16}\{2}x\{34}";\b;1\{48}
REM \:.\*
20 DEF FN a(x\{44})=x: GO\aTO 10
