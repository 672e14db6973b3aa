# Drives the CMake presets; see CMakePresets.json. Nothing is built here that
# the presets do not build. Every target works from any directory
# (make -C DIR or make -f DIR/Makefile).

ROOT := $(patsubst %/,%,$(dir $(abspath $(lastword $(MAKEFILE_LIST)))))
REL := $(ROOT)/build/release

.PHONY: all build run sample test debug asan test-asan fuzz mingw mingw-libs test-mingw \
	package package-windows bench web test-web bench-web install clean

all: build

build:
	cd '$(ROOT)' && cmake --preset release
	cd '$(ROOT)' && cmake --build --preset release

# Converts the bundled sample into build/sample.job and build/sample.log and
# checks both against the expected output, byte for byte.
run: build
	cd '$(ROOT)/examples' && '$(REL)/rec2job' sample.rec >../build/sample.job 2>../build/sample.log
	@head -n 4 '$(ROOT)/build/sample.job' | tr -d '\r' | cut -c 1-76
	@echo '...'
	@cmp '$(ROOT)/build/sample.job' '$(ROOT)/examples/sample.out' && \
	  cmp '$(ROOT)/build/sample.log' '$(ROOT)/examples/sample.log' && \
	  echo 'build/sample.job and build/sample.log match examples/sample.out and examples/sample.log'
	@echo 'Next, the records as rec2job read them: build/release/recdump/recdump examples/sample.rec | less'

# Remakes the bundled sample from its generator, then its expected output.
sample: build
	'$(REL)/examples/rec2job_make_sample' '$(ROOT)/examples/sample.rec'
	cd '$(ROOT)/examples' && '$(REL)/rec2job' sample.rec >sample.out 2>sample.log
	'$(REL)/job2pdf/job2pdf' --png '$(REL)/sample-page%d.png' '$(ROOT)/examples/sample.out' && mv '$(REL)/sample-page1.png' '$(ROOT)/examples/'

# The unit tests need GoogleTest: unit_tests_ready says so, before anything
# else is built, when the configure step did not find it.
test:
	cd '$(ROOT)' && cmake --preset release
	cd '$(ROOT)' && cmake --build --preset release --target unit_tests_ready
	cd '$(ROOT)' && cmake --build --preset release
	cd '$(ROOT)' && ctest --preset release

# The other presets: make debug, asan, fuzz or mingw builds one;
# make test-asan or test-mingw builds it and runs its tests.
debug asan fuzz mingw:
	cd '$(ROOT)' && cmake --preset $@
	cd '$(ROOT)' && cmake --build --preset $@

test-asan test-mingw: test-%: %
	cd '$(ROOT)' && ctest --preset $*

# libpng for the Windows build, from Debian's source, into build/mingw-deps:
# make mingw includes job2pdf once it is there; package-windows makes it first.
mingw-libs:
	'$(ROOT)/.ci/mingw-libs'

# The page, built with emscripten into build/web (zlib, libpng and libdeflate
# built for it first from Debian's source, into build/web-deps; fflate for its
# ZIP and playwright-core for its tests from npm, npm ci); make test-web runs its
# tests, command-line ones under node and the page in headless Chromium.
web:
	test -f '$(ROOT)/web/node_modules/fflate/umd/index.js' || (cd '$(ROOT)/web' && npm ci --no-audit --no-fund --loglevel=error)
	'$(ROOT)/.ci/web-libs'
	cd '$(ROOT)' && cmake --preset web
	cd '$(ROOT)' && cmake --build --preset web

test-web: web
	cd '$(ROOT)' && ctest --preset web

package: build
	cd '$(REL)' && cpack

# The Windows release archive, rec2job-VERSION-windows-x86_64.zip, with
# job2pdf.exe: the libraries it needs are built first where they are missing
# (cpack refuses a zip without it).
package-windows: mingw-libs
	$(MAKE) -f '$(ROOT)/Makefile' mingw
	cd '$(ROOT)/build/mingw' && cpack

bench:
	'$(ROOT)/bench/run'

bench-web: web
	'$(ROOT)/bench/web'

install: build
	cmake --install '$(REL)' $(if $(PREFIX),--prefix '$(PREFIX)')

clean:
	rm -rf '$(ROOT)/build'
