' A recursive function: Fibonacci of the first argument.
Function Fib(n)
    If n < 2 Then
        Fib = n
    Else
        Fib = Fib(n - 1) + Fib(n - 2)
    End If
End Function
Dim start
start = Timer
WScript.Echo Fib(CLng(WScript.Arguments(0)))
WScript.Echo CLng((Timer - start) * 1000)
