#!/usr/bin/env python3
"""The test-name check against names as ctest lists them."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from check_test_names import problems  # noqa: E402


def flagged(names):
    return [name for name, _ in problems(names)]


class CheckTestNames(unittest.TestCase):
    def test_plain_and_named_cases_pass(self):
        names = [
            "IParam.SteppedValuesRoundToTheStep",
            "Rates/HpfCutoff.IsWhereItIsSet/Rate44100",
            "EngineRates/SectionBounds.Hold/96000",
            "Editions/ScreenshotTable.WritesThePageAndEnds/Fx",
            "Effects/Contract.Resets<odl::dsp::Delay>",
        ]
        self.assertEqual(flagged(names), [])

    def test_printed_parameters_fail(self):
        self.assertEqual(
            len(flagged(["Editions/ScreenshotTable.WritesThePageAndEnds/16-byte object <F0-80 3E-8F>",
                         "Cases/Lanes.Tick/VcoModLfo  # GetParam() = VcoModLfoShape",
                         "Cases/Lanes.Tick/waveform 1 phase 0.5"])), 3)

    def test_addresses_fail(self):
        self.assertEqual(flagged(["Cases/Ptr.Reads/At0x55d0c3a1e2f0"]), ["Cases/Ptr.Reads/At0x55d0c3a1e2f0"])

    def test_numbered_cases_fail_once_per_test(self):
        names = ["Chunks/FrameSplits.Same/0", "Chunks/FrameSplits.Same/1", "Chunks/FrameSplits.Same/2"]
        self.assertEqual(len(flagged(names)), 1)
        # Numbers that are not the table's index come from a name generator.
        self.assertEqual(flagged(["Chunks/FrameSplits.Same/1", "Chunks/FrameSplits.Same/7"]), [])

    def test_duplicates_fail(self):
        self.assertEqual(flagged(["Suite.Test", "Suite.Test"]), ["Suite.Test"])


if __name__ == "__main__":
    unittest.main()
