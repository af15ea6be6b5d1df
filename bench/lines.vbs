' A text file: write the first argument's count of lines, then read them back and add up their lengths.
Dim n, fso, f, i, sum, start
n = CLng(WScript.Arguments(0))
start = Timer
Set fso = CreateObject("Scripting.FileSystemObject")
Set f = fso.CreateTextFile("bench-lines.txt", True)
For i = 1 To n
    f.WriteLine "line number " & i
Next
f.Close
sum = 0
Set f = fso.OpenTextFile("bench-lines.txt", 1)
Do While Not f.AtEndOfStream
    sum = sum + Len(f.ReadLine)
Loop
f.Close
WScript.Echo sum
WScript.Echo CLng((Timer - start) * 1000)
