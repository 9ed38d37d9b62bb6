def test_function():
    s = ''
    n = 0
    for i in range(1, 1000001):
        t = str(i % 1000)
        s = s + t[0:2]
        if len(s) > 1000:
            n = n + s.find('99') + 1
            s = ''
    return n, len(s)

print(test_function())
