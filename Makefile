# Drives the CMake presets; see CMakePresets.json. Nothing is built here that
# the presets do not build.

.PHONY: all build run test debug asan test-asan fuzz mingw test-mingw package bench install clean

all: build

build:
	cmake --preset release
	cmake --build --preset release

run: build
	./build/release/rec2job examples/sample.rec

test: build
	ctest --preset release

debug:
	cmake --preset debug
	cmake --build --preset debug

asan:
	cmake --preset asan
	cmake --build --preset asan

test-asan: asan
	ctest --preset asan

fuzz:
	cmake --preset fuzz
	cmake --build --preset fuzz

mingw:
	cmake --preset mingw
	cmake --build --preset mingw

test-mingw: mingw
	ctest --preset mingw

package: build
	cd build/release && cpack

bench:
	bench/run

install: build
	cmake --install build/release $(if $(PREFIX),--prefix $(PREFIX))

clean:
	rm -rf build
