def weight(x):
    return x * 0.5 + 1

def test_function():
    s = 0.0
    k = 0
    for i in range(1, 10000001):
        s = s + weight(i) * 2
        k = (k + i) % 7
    return s, k

print(test_function())
