# Every seed of every fuzz target replayed in ctest under the default compiler:
# each target's LLVMFuzzerTestOneInput linked with replay.cpp and the engine
# built with AddressSanitizer and UndefinedBehaviorSanitizer (the
# OrvaneCoreSanitized library of tests/). Included from tests/CMakeLists.txt.
set(FUZZ_DIR ${CMAKE_CURRENT_LIST_DIR})

# target, then the seed folders it replays (the scan comparison reads any
# text: the detector's seeds, as scripts/fuzz gives it).
set(FUZZ_REPLAYS
  "fuzz_detector fuzz_detector"
  "fuzz_clean fuzz_clean"
  "fuzz_url fuzz_url"
  "fuzz_stream fuzz_stream"
  "fuzz_scan_paths fuzz_detector fuzz_clean"
  "fuzz_rules fuzz_rules"
  "fuzz_unwrap fuzz_unwrap")

foreach(replay IN LISTS FUZZ_REPLAYS)
  separate_arguments(replay)
  list(POP_FRONT replay target)
  set(folders "")
  foreach(folder IN LISTS replay)
    list(APPEND folders ${FUZZ_DIR}/seeds/${folder})
  endforeach()
  add_executable(${target}_replay ${FUZZ_DIR}/replay.cpp ${FUZZ_DIR}/${target}.cpp)
  target_include_directories(${target}_replay PRIVATE ${FUZZ_DIR})
  target_link_libraries(${target}_replay PRIVATE OrvaneCoreSanitized)
  add_test(NAME fuzz_seeds.${target} COMMAND ${target}_replay ${folders})
endforeach()
