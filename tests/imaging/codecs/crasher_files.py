"""Where the crasher scripts read their fixtures and write the malformed files."""
import os

HERE = os.path.dirname(os.path.abspath(__file__))
FIX = os.path.join(HERE, '..', 'fixtures')
OUT = os.path.join(HERE, '..', 'crashers')


def fixture(name):
    with open(os.path.join(FIX, name), 'rb') as f:
        return f.read()


def write(name, data):
    with open(os.path.join(OUT, name), 'wb') as f:
        f.write(data)
