# Corvantix Authenticator. `make run` starts the app, `make test` runs every test;
# both install what is missing first.
.PHONY: deps build run test test-asan bench fuzz clean install-polkit fake-account-service fake-website install package

JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 600
ARGS ?=
PREFIX ?= /usr/local
DESTDIR ?=

deps:
	@bash scripts/install-deps.sh

build: deps
	@cmake --preset default >/dev/null
	@cmake --build --preset default -j $(JOBS)

run: build install-polkit
	./build/default/bin/authdesk $(ARGS)

# The system unlock prompt needs the app's polkit action (best effort: without
# polkit the app lock uses its PIN).
install-polkit:
	@bash scripts/install-polkit-policy.sh || echo "polkit action not installed; the app lock will use its PIN"

# A local account service for trying sign-in and sync (see README).
fake-account-service: build
	./build/default/bin/fake-account-service $(ARGS)

# A local maker's web site: update check, release notes, ratings (see README).
fake-website: build
	./build/default/bin/fake-website $(ARGS)

test: build
	@ctest --preset default -j $(JOBS)

test-asan: deps
	@cmake --preset asan >/dev/null
	@cmake --build --preset asan -j $(JOBS)
	@ctest --preset asan -j $(JOBS)

bench: deps
	@cmake --preset bench >/dev/null
	@cmake --build --preset bench -j $(JOBS)
	@bash scripts/run-benchmarks.sh build/bench

fuzz: deps
	@cmake --preset fuzz >/dev/null
	@cmake --build --preset fuzz -j $(JOBS)
	@bash scripts/run-fuzzers.sh build/fuzz $(FUZZ_SECONDS)

# The app, its library, the CLI, the icon, the desktop entry and the polkit action
# into PREFIX (staged under DESTDIR when set), from the default build.
install: deps
	@cmake --preset default >/dev/null
	@cmake --build --preset default -j $(JOBS) --target authdesk corvantix-cli
	@DESTDIR="$(DESTDIR)" cmake --install build/default --prefix "$(PREFIX)"

# The Debian package, from a release build of its own in build/package.
package: deps
	@cmake --preset package >/dev/null
	@cmake --build --preset package -j $(JOBS)
	@cpack --preset package

clean:
	rm -rf build
