# The front door. `make test` on a fresh Debian 12 machine installs, builds and tests everything.

PRESET ?= dev
PREFIX ?= /usr/local
PYTHON ?= /usr/bin/python3
JOBS ?= $(shell nproc)

BUILD := build/$(PRESET)
CXX_FILES = git ls-files -z --cached --others --exclude-standard '*.cpp' '*.hpp'

.PHONY: build demo test release install format check-format deps clean

build: deps
	@test -f $(BUILD)/build.ninja || cmake --preset $(PRESET)
	cmake --build $(BUILD) -j $(JOBS)

demo: deps
	@test -f $(BUILD)/build.ninja || cmake --preset $(PRESET)
	cmake --build $(BUILD) -j $(JOBS) --target corveladm
	@CORVEL_BIN=$(CURDIR)/$(BUILD)/bin PYTHONPATH=tests $(PYTHON) -m demo

test: build
	ctest --test-dir $(BUILD) -j $(JOBS) --output-on-failure
	CORVEL_BIN=$(CURDIR)/$(BUILD)/bin $(PYTHON) -m pytest -q -n $(JOBS)

release:
	$(MAKE) build PRESET=release

install: release
	DESTDIR=$(DESTDIR) cmake --install build/release --prefix $(PREFIX) --strip

format: deps
	@$(CXX_FILES) | xargs -0 -n 64 -P 4 clang-format-19 -i

check-format: deps
	$(CXX_FILES) | xargs -0 -n 64 -P $(JOBS) clang-format-19 --dry-run --Werror

deps:
	@tools/install-deps

clean:
	rm -rf build
