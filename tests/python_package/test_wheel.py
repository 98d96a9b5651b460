"""pip takes this machine's wheel from the release's Python folder."""
from conftest import FROM_RELEASE, REQUIREMENT, run, run_installed_suite


def test_the_wheel_installed_serves_a_test_suite(venv, work_dir):
    run(venv, "-m", "pip", "install", *FROM_RELEASE, "--only-binary", ":all:", REQUIREMENT)
    run_installed_suite(venv, work_dir)
