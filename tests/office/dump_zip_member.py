#!/usr/bin/python3
"""Prints one member of a zip package (python's own zipfile as the reader)."""
import sys
import zipfile

with zipfile.ZipFile(sys.argv[1]) as z:
    sys.stdout.buffer.write(z.read(sys.argv[2]))
