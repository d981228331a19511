# The build's options. A plain configure warns without failing; ./test and ./fuzz turn
# QB_WERROR on. The tests need GoogleTest, the benchmarks Google Benchmark and the tests'
# fixtures and harness; each is built by default where its libraries are installed. The
# program and its companions need neither, and ./run leaves both out.
option(QB_WERROR "Treat compiler warnings as errors" OFF)
add_compile_options(-Wall -Wextra)
if(QB_WERROR)
  add_compile_options(-Werror)
endif()

option(QB_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
if(QB_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=address,undefined)
endif()

find_package(GTest QUIET)
find_package(benchmark QUIET)
option(QB_TESTS "Build the unit, model, data, fuzz-replay and end-to-end tests" ${GTest_FOUND})
set(qb_bench_default OFF)
if(QB_TESTS AND benchmark_FOUND)
  set(qb_bench_default ON)
endif()
option(QB_BENCH "Build the benchmarks (they use the tests' fixtures and harness)" ${qb_bench_default})
if(QB_TESTS AND NOT GTest_FOUND)
  message(FATAL_ERROR "QB_TESTS needs GoogleTest (Debian: libgtest-dev)")
endif()
if(QB_BENCH AND NOT (QB_TESTS AND benchmark_FOUND))
  message(FATAL_ERROR "QB_BENCH needs QB_TESTS and Google Benchmark (Debian: libbenchmark-dev)")
endif()
if(QB_TESTS)
  include(GoogleTest)
  enable_testing()
endif()
