"""Entry point for ctest: runs the named test modules, or exits 77 (skipped)
when the emulator or the decoder is not installed."""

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
    sys.exit(0 if result.wasSuccessful() else 1)
