' A dictionary: insert the first argument's count of text keys, then look each one up.
Dim n, m, i, sum, start
n = CLng(WScript.Arguments(0))
start = Timer
Set m = CreateObject("Scripting.Dictionary")
For i = 1 To n
    m.Add "key" & i, i
Next
sum = 0
For i = 1 To n
    sum = sum + m("key" & i)
Next
WScript.Echo sum
WScript.Echo CLng((Timer - start) * 1000)
