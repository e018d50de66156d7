#!/usr/bin/env python3
"""Checks that every condition and validation name binds its own function.

usage: ubedit_functions_check.py UBEDIT FIXTURE_DIR [VALIDATION...]

FIXTURE_DIR holds an ubedit.dat that names every condition and every
validation below (or, when validation names are given, each of those), and
ubedit.dump, its checked-in dump. `ubedit dump` must
print that dump with nothing on standard error, and every term in it must be
bound to the function of its own name: "gce_" plus the name for a condition,
"gcev_" plus the name for a validation, ReturnNoError for the two names that
never find anything; "le" shares gcev_box_le. No name may fall back to `always`.
"""
import os
import re
import subprocess
import sys

CONDITIONS = [
    "always", "specialhandling", "box_in_ranges", "box_icd9_in_ranges", "box_ge", "box_exists",
    "box_on_svc_line_exists", "exists_occurrence_code", "exists_occurrence_span_code",
    "exists_occurrence_span_from", "exists_proc_code", "exists_svc_line", "exists_value_item",
    "inpatient", "inpatient_or_SNF", "is_hipaa_input", "is_hipaa_pat_rel", "is_hipaa_payer",
    "is_insured_self", "is_remove_extra_insured", "outpatient", "all_hipaa_id_qualifiers",
    "all_hipaa_name_qualifiers", "other_payer_info_exists", "exists_attending_id",
    "exists_operating_id", "exists_other_phys_id", "exists_drg", "covers_days_gt", "payor",
    "value_codes", "source_pay", "condition_codes", "contains", "state_id", "practice_state",
    "rev_codes",
]

VALIDATIONS = [
    "in_ranges", "allow", "box_exists", "drg_in_ranges", "blank", "blank_or_zero", "chars",
    "alnum", "digits", "contains", "exists_occ_code", "value_code_in_ranges", "names",
    "at_least_one_svc_line", "redirected", "always_valid", "other_payer_reqs",
    # dates, amounts and comparisons
    "monetary", "monetary_eq", "monetary_ge", "monetary_gt", "monetary_le", "monetary_lt", "eq",
    "eq_sum_charges", "box_ne", "box_le", "le", "lt", "ge", "gt", "date", "date_ge", "date_le",
    "date_le_today", "date_yy_eq", "occurrence_date_le", "eq_rate_times_days",
    # addresses
    "state_abbrev", "zip", "zip_to_state", "address_complete", "address_is_pobox",
    # the checks that pass without looking at the claim
    "no_specialchars_spaces", "date_eq_min_service_date", "address", "city", "condition_code",
    "condition_code_exclusive", "condition_code_order", "condition_code_vs_tob",
    "icd9_duplicates", "diag_code_order", "proc_code_order", "e_code",
    "occurrence_code_duplicates", "occurrence_code_order", "value_amount", "value_amount_neic",
    "value_code_duplicates", "value_code_order", "value_code_medicare",
    "value_code_medicare_ranges", "value_code_neic", "le_accom_plus_ancil_charges",
    "le_total_charges", "phone", "inpat_accom_duplicates", "inpat_accom_duplicates_if_rate_diff",
    "upin", "payer_name", "sum_days_eq_cov_to_minus_cov_from_or_one_greater",
    "date_yy_ge_box_minus_1yr", "date_ge_box_minus_72hrs", "3alpha_3digits",
]

TERM = re.compile(r'\{(?:not )?"([^"]*)"->(\S+)')


def expected_condition(name):
    if name == "always":
        return "always"
    if name == "other_payer_info_exists":
        return "ReturnNoError"
    return "gce_" + name


def expected_validation(name):
    if name == "other_payer_reqs":
        return "ReturnNoError"
    if name == "le":
        return "gcev_box_le"
    return "gcev_" + name


def main():
    ubedit, fixture = sys.argv[1], sys.argv[2]
    wanted_conditions, wanted_validations = CONDITIONS, VALIDATIONS
    if len(sys.argv) > 3:
        wanted_conditions, wanted_validations = [], sys.argv[3:]
    failures = []
    with open(os.path.join(fixture, "ubedit.dump"), "rb") as f:
        golden = f.read()
    result = subprocess.run([ubedit, "dump", fixture], capture_output=True, check=False)
    if result.returncode != 0:
        failures.append("dump exited with %d" % result.returncode)
    if result.stdout != golden:
        failures.append("dump differs from ubedit.dump")
    if result.stderr:
        failures.append("dump logged: %r" % result.stderr)

    seen_conditions, seen_validations = set(), set()
    for line in result.stdout.decode().splitlines()[1:]:
        conditions, _, validations = line.partition(" valid:")
        conditions = conditions.partition(" cond:")[2]
        for name, bound in TERM.findall(conditions):
            seen_conditions.add(name)
            if bound != expected_condition(name):
                failures.append("condition %s is bound to %s" % (name, bound))
        for name, bound in TERM.findall(validations):
            seen_validations.add(name)
            if bound != expected_validation(name):
                failures.append("validation %s is bound to %s" % (name, bound))
    for name in wanted_conditions:
        if name not in seen_conditions:
            failures.append("the fixture names no condition %s" % name)
    for name in wanted_validations:
        if name not in seen_validations:
            failures.append("the fixture names no validation %s" % name)

    for failure in failures:
        print("FAIL:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
