# The front door. `make test` on a fresh Debian 12 machine installs, builds and tests everything.

PRESET ?= dev
PREFIX ?= /usr/local
PYTHON ?= /usr/bin/python3
JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 60
FUZZ_TARGETS ?= $(notdir $(wildcard tests/fuzz/corpus/*))

BUILD := build/$(PRESET)
CXX_FILES = git ls-files -z --cached --others --exclude-standard '*.cpp' '*.hpp'

PAGE := services/corvel-setupd/web
PAGE_SOURCES = $(shell git ls-files --cached --others --exclude-standard $(PAGE)/src $(PAGE)/index.html $(PAGE)/*.json $(PAGE)/*.ts)

.PHONY: build page demo installer test test-elsewhere test-threads fuzz release bench install format check-format tidy deps clean

build: deps page
	@test -f $(BUILD)/build.ninja || cmake --preset $(PRESET)
	cmake --build $(BUILD) -j $(JOBS)

# The installer page, built into the folder that corvel-setupd compiles in (CORVEL_SETUPD_PAGE_DIR).
page: deps $(PAGE)/dist/index.html

$(PAGE)/dist/index.html: $(PAGE_SOURCES)
	cd $(PAGE) && npx tsc --noEmit && npx vite build --logLevel warn

demo: deps
	@test -f $(BUILD)/build.ninja || cmake --preset $(PRESET)
	cmake --build $(BUILD) -j $(JOBS) --target corveladm
	@CORVEL_BIN=$(CURDIR)/$(BUILD)/bin PYTHONPATH=tests $(PYTHON) -m demo

# The installer's page, to try in a browser of this machine: corvel-setupd in a stand-in host with
# the single-node example's machine, carried to 127.0.0.1:$(INSTALLER_PORT). Ctrl-C stops it.
INSTALLER_PORT ?= 8443
installer: deps page
	@test -f $(BUILD)/build.ninja || cmake --preset $(PRESET)
	cmake --build $(BUILD) -j $(JOBS) --target corvel-setupd
	@CORVEL_BIN=$(CURDIR)/$(BUILD)/bin PYTHONPATH=tests $(PYTHON) -m installer --port $(INSTALLER_PORT)

test: build
	ctest --test-dir $(BUILD) -j $(JOBS) --output-on-failure
	CORVEL_BIN=$(CURDIR)/$(BUILD)/bin $(PYTHON) -m pytest -q -n $(JOBS)

# The stand-in host's tests once more, from a copy of the checkout and its programs under /tmp, in
# a folder whose path is long and holds spaces, as a newcomer's clone may lie: the host sees our
# folders at their own paths, over its own /tmp.
ELSEWHERE_TESTS ?= tests/standins/host tests/e2e/test_install_host.py
test-elsewhere: build
	@copy=$$(mktemp -d "/tmp/corvel checkout XXXXXX") && trap 'rm -rf "$$copy"' EXIT && \
	  into="$$copy/a folder with a long name, as a deep home folder would give/corvel" && \
	  mkdir -p "$$into" && \
	  tar -cf - --exclude=node_modules pytest.ini api tests examples $(PAGE) $(BUILD)/bin $(BUILD)/test-trust \
	    | tar -xf - -C "$$into" && \
	  cd "$$into" && echo "in $$into" && \
	  CORVEL_BIN="$$into/$(BUILD)/bin" $(PYTHON) -m pytest -q -n $(JOBS) $(ELSEWHERE_TESTS)

# The paths that run on several threads, under ThreadSanitizer: the fan-out, shared HTTP clients
# and cancelled requests, the local socket's relay, the in-memory metrics store and event sink,
# the in-memory store's lock, hooks and notifiers, and the commands that use them.
test-threads: deps page
	@test -f build/threads/build.ninja || cmake --preset threads
	cmake --build build/threads -j $(JOBS) \
	  --target corveladm corvel-base-test corvel-http-test corveladm-lib-test corveld-metrics-test \
	  corvel-setupd corvel-setupd-lib-test corveld-store-mem-test zone-engine-probe
	ctest --test-dir build/threads \
	  -R '^corvel(-base|-http|adm-lib|d-metrics|-setupd-lib|d-store-mem)$$' --output-on-failure
	CORVEL_BIN=$(CURDIR)/build/threads/bin $(PYTHON) -m pytest -q -n $(JOBS) \
	  $(patsubst %,tests/e2e/test_%.py,cn_exec find fleet_update_host instance instance_show migration session setupd setupd_install)

fuzz: deps
	@test -f build/fuzz/build.ninja || cmake --preset fuzz
	cmake --build build/fuzz -j $(JOBS) --target $(addprefix fuzz-,$(FUZZ_TARGETS))
	PYTHONPATH=tests $(PYTHON) -m fuzz.api_seeds build/fuzz/corpus/api-json
	printf '%s\n' $(FUZZ_TARGETS) | xargs -n 1 -P $(JOBS) tests/fuzz/run $(FUZZ_SECONDS)

release:
	$(MAKE) build PRESET=release

bench: release
	@tools/install-deps bench/debian-packages.txt
	@CORVEL_BIN=$(CURDIR)/build/release/bin PYTHONPATH=tests $(PYTHON) -m bench $(ONLY)

install: release
	DESTDIR="$(DESTDIR)" cmake --install build/release --prefix "$(or $(PREFIX),/)" --strip

format: deps
	@$(CXX_FILES) | xargs -0 -n 64 -P 4 clang-format-19 -i

check-format: deps
	$(CXX_FILES) | xargs -0 -n 64 -P $(JOBS) clang-format-19 --dry-run --Werror

tidy: build
	git ls-files -z 'cli/*.cpp' 'clients/*.cpp' 'libs/*.cpp' 'services/*.cpp' ':!*/tests/*' \
	  | xargs -0 -n 1 -P $(JOBS) clang-tidy-19 -p $(BUILD) --quiet 2>/dev/null

deps:
	@tools/install-deps

clean:
	rm -rf build
