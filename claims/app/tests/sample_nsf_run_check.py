#!/usr/bin/env python3
"""Runs "corvix TEST BATCHRUN NOSEND EXIT" headless over a copy of the bundled
NSF sample practice (samples/practice-nsf: one NSF file in the older layout,
one in the newer layout wrapped at 80 columns) and compares what the run
wrote with the expected folder, as the print-image sample's check does (its
masking and its opening of combined.out are shared); and checks what the NSF
reading must give:

- the claim without a patient name fails: it is in a brief error file and in
  no carrier file;
- every other claim is in a carrier file once;
- the summary carries the files' submitter id.

usage: sample_nsf_run_check.py CORVIX BALX UB92RUN_CHECKS SAMPLE EXPECTED [--update]
"""
import os
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import sample_run_check  # noqa: E402

FAILING = ["NV01003"]
WRITTEN = ["NV01001", "NV01002", "NV01004", "NV02001", "NV03001", "NV03002"]
SUBMITTER = b"Original submitter ID: MESAVERDE01"


def check_outputs(outputs, err):
    del err  # nothing of this sample is reported on standard error
    failures = sample_run_check.placement_failures(outputs, FAILING, WRITTEN, "claim")
    summaries = sample_run_check.written(outputs, ".SUM")
    if SUBMITTER not in summaries:
        failures.append("no summary carries the submitter id")
    return failures


def main(argv):
    update = "--update" in argv
    argv = [a for a in argv if a != "--update"]
    if len(argv) != 6:
        print(__doc__, file=sys.stderr)
        return 2
    corvix, balx, checks, sample, expected = [os.path.abspath(a) for a in argv[1:]]
    return sample_run_check.run_and_compare(corvix, balx, checks, sample, expected, update,
                                            check_outputs)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
