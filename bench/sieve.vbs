' A sieve over an array of the first argument's cells, with If blocks and While.
Dim n, a, i, j, count, start
n = CLng(WScript.Arguments(0))
start = Timer
ReDim a(n)
i = 0
While i <= n
    a(i) = 1
    i = i + 1
Wend
count = 0
i = 2
While i <= n
    If a(i) = 1 Then
        count = count + 1
        j = i + i
        While j <= n
            a(j) = 0
            j = j + i
        Wend
    End If
    i = i + 1
Wend
WScript.Echo count
WScript.Echo CLng((Timer - start) * 1000)
