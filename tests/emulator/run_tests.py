"""Entry point for ctest: runs the named test modules, or exits 77 (skipped)
when the emulator or the decoder is not installed, or when every test
skipped itself (the shared corpus absent)."""

import sys
import unittest

import spectrum

if __name__ == "__main__":
    missing = spectrum.missing_tools()
    if missing:
        print("skipped, not installed: " + ", ".join(missing))
        sys.exit(77)
    suite = unittest.defaultTestLoader.loadTestsFromNames(sys.argv[1:])
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    if not result.wasSuccessful():
        sys.exit(1)
    sys.exit(77 if len(result.skipped) == result.testsRun else 0)
