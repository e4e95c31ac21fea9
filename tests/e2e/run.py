"""Runs every end-to-end suite of this folder and ends with one summary line.

    python3 tests/e2e/run.py [TEST_NAME...]   (e.g. test_window.Bridge)
"""

import sys
import unittest
from pathlib import Path

sys.dont_write_bytecode = True  # keep the source folder clean
here = Path(__file__).resolve().parent
sys.path.insert(0, str(here))
loader = unittest.TestLoader()
names = sys.argv[1:]
suite = (loader.loadTestsFromNames(names) if names
         else loader.discover(start_dir=str(here), pattern='test_*.py'))
result = unittest.TextTestRunner(verbosity=2).run(suite)
# A test counts once however many of its subtests failed.
failed = len({getattr(test, 'test_case', test).id() for test, _ in result.failures + result.errors})
passed = result.testsRun - failed - len(result.skipped)
print(f'{passed} passed, {failed} failed, {len(result.skipped)} skipped')
sys.exit(0 if result.wasSuccessful() else 1)
