"""script_check.py: what the checks' own tests share: a check run on a tree,
and its outcome held to what a case expects (a finding's text, or a clean
tree)."""
import subprocess
import sys

_failed = 0


def run(script, root):
    p = subprocess.run([sys.executable, script, root], capture_output=True, text=True)
    return p.returncode, p.stdout + p.stderr


def expect(name, rc, out, finding):
    """finding None: the check must pass and say "clean"; else it must fail
    with that text among its findings."""
    global _failed
    ok = (rc == 0 and "clean" in out) if finding is None else (rc == 1 and finding in out)
    if not ok:
        _failed += 1
        print(f"FAIL {name}: exit {rc}\n{out}")
    else:
        print(f"ok   {name}")


def finish():
    sys.exit(1 if _failed else 0)
