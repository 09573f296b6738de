# Wraps CMake: `make run` builds the release tree and runs the program headless,
# `make test` builds the sanitised debug tree and runs every test.
SHELL := /bin/bash
JOBS ?= $(shell nproc)
SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

# Debian packages the build, the tests and the tools need.
DEPS := g++ cmake ninja-build ccache pkg-config libgtest-dev libgmock-dev libbenchmark-dev \
        zlib1g-dev libminizip-dev libasio-dev libsdl2-dev libfreetype-dev libfontconfig-dev \
        fonts-dejavu-core libcurl4-openssl-dev libpng-dev libjpeg62-turbo-dev python3 python3-pyftpdlib unzip zip libxml2-utils
FUZZ_DEPS := clang libclang-rt-14-dev

# The compiler cache keys on paths relative to the tree and leaves the working folder out, so that
# a clean clone in another folder compiles from what earlier builds on this machine cached.
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := true

CMAKE_COMMON := -G Ninja -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache

.PHONY: deps fuzz-deps run test tsan bench fuzz release debug clean map-table ai-table game-table game-table-full goldens

define install_missing
	@missing=$$(for p in $(1); do dpkg -s $$p >/dev/null 2>&1 || echo $$p; done); \
	if [ -n "$$missing" ]; then \
		echo "installing:" $$missing; \
		$(SUDO) apt-get update && $(SUDO) apt-get install -y --no-install-recommends $$missing; \
	fi
endef

deps:
	$(call install_missing,$(DEPS))

fuzz-deps: deps
	$(call install_missing,$(FUZZ_DEPS))

# The release tree compiles the program's own code with a profile that an instrumented build
# (build/pgo) records by playing a few computer games (cmake/TrainProfile.sh): the compiler lays
# out and inlines the code by how often it runs. `make release PGO=0` builds without it.
PGO ?= 1
PGO_TREE := build/pgo
ifeq ($(PGO),1)
release: deps
	cmake -S . -B $(PGO_TREE) $(CMAKE_COMMON) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DGRUNK_PROFILE=generate -DGRUNK_PROFILE_DIR=$(CURDIR)/$(PGO_TREE)/recorded
	cmake --build $(PGO_TREE) -j $(JOBS) --target grunk
	cmake/TrainProfile.sh $(PGO_TREE) $(CURDIR)/$(PGO_TREE)/recorded build/release $(CURDIR)/$(PGO_TREE)/release
	cmake -S . -B build/release $(CMAKE_COMMON) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DGRUNK_PROFILE=use -DGRUNK_PROFILE_DIR=$(CURDIR)/$(PGO_TREE)/release
	cmake --build build/release -j $(JOBS)
else
release: deps
	cmake -S . -B build/release $(CMAKE_COMMON) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGRUNK_PROFILE=
	cmake --build build/release -j $(JOBS)
endif

debug: deps
	cmake -S . -B build/test $(CMAKE_COMMON) -DCMAKE_BUILD_TYPE=Debug -DGRUNK_SANITIZE=ON
	cmake --build build/test -j $(JOBS)

# The default quick-start game of `make run`: two computer players against each other (-autoplay
# gives this machine's slot to one), seed 7, on a generated valley map, ticks back to back, until
# the game is over or at the latest game tick 100000; `make run ARGS="..."` replaces them.
ARGS ?= -launch -debug -autoplay -players 2 -seed 7 -valleys -speed max -ticks 100000

# Neither writes into the user's home: `make run` plays with its home in build/release/home (the
# recordings, log and reports are there), the tests with a temporary one.
HOME_VARS_OFF := env -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u XDG_DOCUMENTS_DIR

run: release
	mkdir -p build/release/home
	cd build/release/src/Main && $(HOME_VARS_OFF) HOME=$(CURDIR)/build/release/home SDL_VIDEODRIVER=dummy ./grunk $(ARGS)

test: debug
	home=$$(mktemp -d) && cd build/test && $(HOME_VARS_OFF) HOME=$$home ctest --output-on-failure -j $(JOBS) --timeout 600; \
		rc=$$?; rm -rf $$home; exit $$rc

# Records the golden games anew from the release tree into tests/data/replay/ (only after the
# game's checksummed traces changed on purpose), then plays each back with the release tests.
goldens: release
	tests/data/replay/record_goldens.sh build/release
	home=$$(mktemp -d) && cd build/release && $(HOME_VARS_OFF) HOME=$$home \
		ctest --output-on-failure -R 'ReplayPlayback\.(GoldenRecordings|ARecordingMadeByARelease)'; \
		rc=$$?; rm -rf $$home; exit $$rc

# The threaded code of the platform layer under the thread sanitizer (not part of CI).
tsan: deps
	cmake -S . -B build/tsan $(CMAKE_COMMON) -DCMAKE_BUILD_TYPE=Debug -DGRUNK_TSAN=ON
	cmake --build build/tsan -j $(JOBS) --target test_Bedrox
	cd build/tsan && ctest --output-on-failure -R '^Bedrox\.(Thread|MessageLoop|EventTest)\.'

# Every generated map type at every map size and player count over three seeds, and every type
# over the whole sweep of sides and counts (long; CI runs one case of each size class).
map-table: release
	cd build/release && GRUNK_FULL_MAP_TABLE=1 ./tests/Orograph/test_Orograph --gtest_filter='MapGenerationTable.*:Kinds/MapGeneration.*'

# The table of whole computer-player games, from the release tree (the sanitised tree is too slow
# for games to their end); CI runs it beside `make test`. By default the subset CI plays (one game per map type and
# mode, slow building and the difficulty pairings; its tests took 59 s on this 15-core machine, games
# three at a time); AI_TABLE=full plays every map type with 2, 4 and 8 players on several seeds and sides.
AI_TABLE ?= 1
ai-table: release
	home=$$(mktemp -d) && cd build/release && $(HOME_VARS_OFF) HOME=$$home GRUNK_AI_TABLE=$(AI_TABLE) \
		ctest --output-on-failure -R '^AI\.ComputerGameTable\.' --timeout 1200; rc=$$?; rm -rf $$home; exit $$rc

# Whole computer-player games, each its own process of build/release's grunk (assertions live)
# with a temporary home and a wall-clock limit, so a crash or a hang is a row of the table; a row
# fails when its game crashes, asserts, hangs, exits non-zero or writes to standard error.
# `make game-table` (CI) plays every map type, side and player count and each game that once
# crashed: 14 games, 108 s wall clock with 2 games at once (2 m 39 s of CPU, measured on a loaded
# machine), so about 2 to 3 minutes on 2 cores. `make game-table-full` plays every map switch at
# every side, player count and seed, to game over or tick 100000 (540 games, 49 minutes with 2
# games at once on the same machine).
game-table: release
	python3 tests/Main/game_table.py build/release/src/Main/grunk --jobs $(JOBS)

game-table-full: release
	python3 tests/Main/game_table.py build/release/src/Main/grunk --full --jobs $(JOBS)

# Runs every benchmark, keeps each one's output in build/release/bench/results/, and ends with
# the table of every pair's ratio (ours / baseline) across all of them.
BENCH_RESULTS := build/release/bench/results
bench: release
	@mkdir -p $(BENCH_RESULTS); rm -f $(BENCH_RESULTS)/*.txt; \
	for b in build/release/bench/bench_*; do \
		[ -x "$$b" ] || continue; \
		"$$b" 2>&1 | tee $(BENCH_RESULTS)/$$(basename $$b).txt; \
	done; \
	echo; echo "Ratios (ours / baseline; below 1 is faster than the baseline):"; \
	for f in $(BENCH_RESULTS)/bench_*.txt; do \
		n=$$(basename $$f .txt); \
		awk -v bench=$${n#bench_} '{ gsub(/\033\[[0-9;]*m/, "") } /^ratio / { note = $$0; sub(/^ratio +[^ ]+ +[^ ]+ */, "", note); \
			printf "  %-12s %-36s %8s  %s\n", bench, $$2, $$3, note; found = 1 } \
			END { if (!found) printf "  %-12s %-36s %8s\n", bench, "(no ratio printed)", "-" }' $$f; \
	done

# Each target runs FUZZ_SECONDS over its corpus in fuzz/corpus/<target>/. What it grows goes to
# build/fuzz/grown/<target>/, out of the tree; FUZZ_KEEP=1 merges the inputs that add coverage
# into the tree's corpus. A crash, an assertion, undefined behaviour or an input that runs longer
# than FUZZ_TIMEOUT seconds stops the run, with the input in build/fuzz/artifacts/.
FUZZ_SECONDS ?= 60
FUZZ_TIMEOUT ?= 10
fuzz: fuzz-deps
	CC=clang CXX=clang++ cmake -S . -B build/fuzz $(CMAKE_COMMON) -DCMAKE_BUILD_TYPE=Debug -DGRUNK_FUZZ=ON
	cmake --build build/fuzz -j $(JOBS) --target $(patsubst fuzz/%.cmake,fuzz_%,$(wildcard fuzz/*.cmake))
	@mkdir -p build/fuzz/artifacts; \
	for f in $(CURDIR)/build/fuzz/fuzz/fuzz_*; do \
		n=$$(basename $$f); n=$${n#fuzz_}; \
		corpus=$(CURDIR)/fuzz/corpus/$$n; grown=$(CURDIR)/build/fuzz/grown/$$n; \
		mkdir -p $$corpus $$grown; \
		echo "fuzz $$n: $(FUZZ_SECONDS) s"; \
		"$$f" -max_total_time=$(FUZZ_SECONDS) -timeout=$(FUZZ_TIMEOUT) -print_final_stats=0 \
			-artifact_prefix=$(CURDIR)/build/fuzz/artifacts/$$n- $$grown $$corpus || exit 1; \
		if [ "$(FUZZ_KEEP)" = 1 ]; then "$$f" -merge=1 $$corpus $$grown || exit 1; fi; \
	done

clean:
	rm -rf build
