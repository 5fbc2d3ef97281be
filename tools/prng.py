"""A fixed-seed xorshift generator: the same numbers on every Python version."""


class XorShift32:
    def __init__(self, seed):
        self.state = seed & 0xFFFFFFFF or 1

    def next(self):
        x = self.state
        x ^= (x << 13) & 0xFFFFFFFF
        x ^= x >> 17
        x ^= (x << 5) & 0xFFFFFFFF
        self.state = x
        return x

    def unit(self):
        """A float in [-1, 1)."""
        return self.next() / 2147483648.0 - 1.0
