"""Builds the Python module ornavo with the project's CMake, for pip (see pyproject.toml).

The compiled module and the Python files come from `cmake --install --component python`, the same
rules that fill the Debian package python3-ornavo; the module's default database is then the one of
an installed ornavo-cli, /usr/lib/ornavo/country.ip4. The version is the project's own.
"""

import os
import pathlib
import re
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = pathlib.Path(__file__).resolve().parent


def project_version():
    text = (ROOT / "CMakeLists.txt").read_text(encoding="utf-8")
    match = re.search(r"^project\(Ornavo VERSION ([0-9.]+)", text, re.MULTILINE)
    if not match:
        raise RuntimeError("CMakeLists.txt names no project version")
    return match.group(1)


class CMakeBuild(build_ext):
    """Configures the project without the window, the tests and the benchmarks, builds the module and
    installs its component into a staging folder, whose package folder becomes the wheel's."""

    def build_extension(self, ext):
        build_dir = pathlib.Path(self.build_temp).resolve() / "cmake"
        stage = pathlib.Path(self.build_temp).resolve() / "stage"
        prefix = "/usr"
        # CMake takes CMAKE_BUILD_TYPE, CXXFLAGS, LDFLAGS and CMAKE_CXX_COMPILER_LAUNCHER from the
        # environment when they are set there (a packager's flags, ccache); Release otherwise.
        build_type = [] if os.environ.get("CMAKE_BUILD_TYPE") else ["-DCMAKE_BUILD_TYPE=Release"]
        subprocess.run(["cmake", "-S", str(ROOT), "-B", str(build_dir), "-G", "Ninja", *build_type,
                        "-DORNAVO_GUI=OFF", "-DORNAVO_TESTS=OFF", "-DORNAVO_BENCH=OFF",
                        f"-DPython3_EXECUTABLE={sys.executable}"], check=True)
        jobs = str(os.cpu_count() or 1)
        subprocess.run(["cmake", "--build", str(build_dir), "-j", jobs, "--target", "_ornavo", "ornavo_changelog"],
                       check=True)
        shutil.rmtree(stage, ignore_errors=True)
        subprocess.run(["cmake", "--install", str(build_dir), "--component", "python", "--prefix", prefix],
                       check=True, env={**os.environ, "DESTDIR": str(stage)})
        package = stage / prefix.lstrip("/") / "lib" / "python3" / "dist-packages" / "ornavo"
        target = pathlib.Path(self.get_ext_fullpath(ext.name)).parent
        shutil.copytree(package, target, dirs_exist_ok=True)


setup(
    version=project_version(),
    packages=[],
    ext_modules=[Extension("ornavo._ornavo", sources=[])],
    cmdclass={"build_ext": CMakeBuild},
    # Beside the project's own build folders, not in build/, where the development build lives.
    options={"build": {"build_base": "build-python"}},
    zip_safe=False,
)
