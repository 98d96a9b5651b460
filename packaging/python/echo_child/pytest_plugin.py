"""The pytest fixture echo_child_path, which pytest finds through this
package's pytest11 entry point."""
import pytest

import echo_child


@pytest.fixture(scope="session")
def echo_child_path():
    """The installed echo_child program, as a path a test can start."""
    return echo_child.path()
