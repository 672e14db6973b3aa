# Drives the CMake presets; see CMakePresets.json. Nothing is built here that
# the presets do not build.

.PHONY: all build run sample test debug asan test-asan fuzz mingw test-mingw package bench install clean

all: build

build:
	cmake --preset release
	cmake --build --preset release

run: build
	./build/release/rec2job examples/sample.rec

# Remakes the bundled sample from its generator, then its expected output.
sample: build
	./build/release/examples/rec2job_make_sample examples/sample.rec
	cd examples && ../build/release/rec2job sample.rec >sample.out 2>sample.log
	./build/release/job2pdf/job2pdf --png build/sample-page%d.png examples/sample.out && mv build/sample-page1.png examples/

test: build
	ctest --preset release

# The other presets: make debug, asan, fuzz or mingw builds one;
# make test-asan or test-mingw builds it and runs its tests.
debug asan fuzz mingw:
	cmake --preset $@
	cmake --build --preset $@

test-asan test-mingw: test-%: %
	ctest --preset $*

package: build
	cd build/release && cpack

bench:
	bench/run

install: build
	cmake --install build/release $(if $(PREFIX),--prefix $(PREFIX))

clean:
	rm -rf build
