# The fuzzers' entry functions: linked by the libFuzzer targets (fuzz/) and by the regression test.
if(NOT TARGET lustrava_fuzz_entries)
    add_library(lustrava_fuzz_entries STATIC
        ${CMAKE_CURRENT_LIST_DIR}/FuzzEntries.cpp ${CMAKE_CURRENT_LIST_DIR}/FuzzEntries.h)
    target_include_directories(lustrava_fuzz_entries PUBLIC ${CMAKE_CURRENT_LIST_DIR})
    target_link_libraries(lustrava_fuzz_entries
        PUBLIC Qt6::Core
        PRIVATE lustrava_cli lustrava_platform lustrava_codecs lustrava_audio lustrava_support lustrava_render)
    lustrava_warnings(lustrava_fuzz_entries)
endif()
