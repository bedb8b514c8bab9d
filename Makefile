# The two commands: `make run` builds and starts the program, `make test` builds and runs every
# test, once in a normal build and once under AddressSanitizer and UndefinedBehaviorSanitizer.
BUILD_DIR := build
SANITIZE_DIR := build-sanitize
JOBS := $(shell nproc)
CMAKE_FLAGS ?=
# The start-up window, for this command only (make run STARTUP=chooser): every configure below
# passes it, so the value never stays behind in the cache for the next command.
STARTUP := splash
# The normal build, which the package is made from, gets the hardening Debian's own packages get
# (bindnow and PIE included); read once dpkg-dev is there.
HARDENING := DEB_BUILD_MAINT_OPTIONS=hardening=+all
HARDENED_CXXFLAGS = $(shell $(HARDENING) dpkg-buildflags --get CPPFLAGS) $(shell $(HARDENING) dpkg-buildflags --get CXXFLAGS)
HARDENED_LDFLAGS = $(shell $(HARDENING) dpkg-buildflags --get LDFLAGS)

.PHONY: run test deps build build-sanitize format-check tidy bench fuzz deb clean

deps:
	@scripts/install-deps

build: deps
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DADDRESSBOOK_STARTUP=$(STARTUP) \
	  -DCMAKE_CXX_FLAGS="$(HARDENED_CXXFLAGS)" -DCMAKE_EXE_LINKER_FLAGS="$(HARDENED_LDFLAGS)" $(CMAKE_FLAGS)
	cmake --build $(BUILD_DIR) -j $(JOBS)

build-sanitize: deps
	cmake -S . -B $(SANITIZE_DIR) -DCMAKE_BUILD_TYPE=Debug -DADDRESSBOOK_SANITIZE=ON -DADDRESSBOOK_STARTUP=$(STARTUP) $(CMAKE_FLAGS)
	cmake --build $(SANITIZE_DIR) -j $(JOBS)

# The program works in its current directory; this one is kept out of the checkout's history.
run: build
	mkdir -p run
	cd run && ../$(BUILD_DIR)/addressbook

format-check: deps
	git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run -Werror

# The chosen checks of .clang-tidy over our own sources, with the normal build's compile commands.
tidy: build
	run-clang-tidy -quiet -p $(BUILD_DIR) -j $(JOBS) '$(CURDIR)/(base|contacts|app|records|printing|settings|sync|tool|tests|bench)/.*\.cpp$$' > $(BUILD_DIR)/tidy.log 2>&1 \
	  || { grep -E 'error:|warning:' $(BUILD_DIR)/tidy.log; exit 1; }

test: build build-sanitize format-check tidy
	QT_QPA_PLATFORM=offscreen ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)
	QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --test-dir $(SANITIZE_DIR) --output-on-failure -j $(JOBS)

bench: build
	@set -e; for b in $(BUILD_DIR)/bench/*_bench; do echo "== $$b"; "$$b"; done

# The untrusted-input readers under libFuzzer, which needs clang: make fuzz FUZZ_SECONDS=60 runs
# each of them that long (the settings reader, the vCard reader, the CSV reader, and the card file
# reader once from the jCard and once from the xCard fixtures).
FUZZ_DIR := build-fuzz
FUZZ_SECONDS := 60
fuzz:
	@scripts/install-deps clang
	CXX=clang++ cmake -S . -B $(FUZZ_DIR) -DCMAKE_BUILD_TYPE=Debug -DADDRESSBOOK_SANITIZE=ON \
	  -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link -DADDRESSBOOK_STARTUP=$(STARTUP) $(CMAKE_FLAGS)
	cmake --build $(FUZZ_DIR) -j $(JOBS) --target settings_reader_fuzz vcard_reader_fuzz csv_reader_fuzz \
	  card_file_reader_fuzz
	mkdir -p $(FUZZ_DIR)/corpus $(FUZZ_DIR)/corpus-vcard $(FUZZ_DIR)/corpus-csv $(FUZZ_DIR)/corpus-jcard \
	  $(FUZZ_DIR)/corpus-xcard $(FUZZ_DIR)/seeds-jcard $(FUZZ_DIR)/seeds-xcard
	$(FUZZ_DIR)/tests/settings/settings_reader_fuzz -max_total_time=$(FUZZ_SECONDS) -max_len=512 \
	  $(FUZZ_DIR)/corpus tests/settings/corpus
	$(FUZZ_DIR)/tests/contacts/vcard_reader_fuzz -max_total_time=$(FUZZ_SECONDS) -max_len=4096 \
	  $(FUZZ_DIR)/corpus-vcard tests/fixtures/contacts
	$(FUZZ_DIR)/tests/contacts/csv_reader_fuzz -max_total_time=$(FUZZ_SECONDS) -max_len=4096 \
	  $(FUZZ_DIR)/corpus-csv tests/fixtures/contacts
	cp tests/fixtures/contacts/*.json $(FUZZ_DIR)/seeds-jcard/
	cp tests/fixtures/contacts/*.xml $(FUZZ_DIR)/seeds-xcard/
	$(FUZZ_DIR)/tests/contacts/card_file_reader_fuzz -max_total_time=$(FUZZ_SECONDS) -max_len=4096 \
	  $(FUZZ_DIR)/corpus-jcard $(FUZZ_DIR)/seeds-jcard
	$(FUZZ_DIR)/tests/contacts/card_file_reader_fuzz -max_total_time=$(FUZZ_SECONDS) -max_len=4096 \
	  $(FUZZ_DIR)/corpus-xcard $(FUZZ_DIR)/seeds-xcard

# A Debian package of the normal build (build/addressbook_VERSION_ARCH.deb), with CPack.
deb: build
	cd $(BUILD_DIR) && cpack -G DEB
	@ls $(BUILD_DIR)/*.deb

clean:
	rm -rf $(BUILD_DIR) $(SANITIZE_DIR) $(FUZZ_DIR)
