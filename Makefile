# The two commands a newcomer needs: `make demo` and `make test`.
.PHONY: all deps test demo release clean format

all: release

deps:
	@bash scripts/install-deps

test: deps
	cmake --preset test
	cmake --build --preset test
	ctest --preset test

release: deps
	cmake --preset release
	cmake --build --preset release

demo: release
	@bash scripts/run-demo

format:
	find src tools tests bench -name '*.cpp' -o -name '*.h' | xargs clang-format -i

clean:
	rm -rf build
