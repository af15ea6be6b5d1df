' An integer loop with an If: the first argument passes.
Dim n, x, i, start
n = CLng(WScript.Arguments(0))
x = 0
start = Timer
For i = 1 To n
    If i Mod 3 = 0 Then x = x + i
Next
WScript.Echo x
WScript.Echo CLng((Timer - start) * 1000)
