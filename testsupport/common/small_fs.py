"""A small or full file system for the checks of a tool's disk-full
handling: a tmpfs mounted in a user and mount namespace of its own (unshare),
so no privilege is needed and nothing outside the command sees it. Where the
kernel or the container allows no such namespace, the checks skip their
disk-full cases.
"""
import subprocess


def can_mount_small_fs():
    """True when a tmpfs can be mounted in a namespace of its own here."""
    try:
        return subprocess.run(["unshare", "-rm", "sh", "-c",
                               "mount -t tmpfs -o size=64k tmpfs /tmp"],
                              capture_output=True, timeout=60).returncode == 0
    except (OSError, subprocess.TimeoutExpired):
        return False


def run_in_namespace(script, args, timeout=600):
    """Runs the shell script (its arguments $0, $1, ... from `args`) in a
    user and mount namespace of its own; the finished process."""
    return subprocess.run(["unshare", "-rm", "sh", "-c", script] + list(args),
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=timeout)
