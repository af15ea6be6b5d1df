' Short strings: build, replace, search and cut, the first argument's count of passes.
Dim n, sum, i, s, p, t, start
n = CLng(WScript.Arguments(0))
sum = 0
start = Timer
For i = 1 To n
    s = "item" & i & "-tail"
    s = Replace(s, "it", "IT")
    p = InStr(1, s, "em")
    t = Mid(s, 2, 3)
    sum = sum + Len(t) + p
Next
WScript.Echo sum
WScript.Echo CLng((Timer - start) * 1000)
