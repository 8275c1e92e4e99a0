# Every test runs with a home of its own under the build folder (HOME and the
# XDG folders), so that none reads or writes the user's real per-user files, a
# player's installed game among them, nor another test's files there. A test
# that needs other folders still sets them itself.

# zyntar_test_homes(): at the end of a folder's CMakeLists.txt, a home for
# each test it added.
function(zyntar_test_homes)
  get_property(tests DIRECTORY PROPERTY TESTS)
  foreach(t ${tests})
    set(home ${PROJECT_BINARY_DIR}/test-homes/${t})
    file(MAKE_DIRECTORY ${home})
    set_property(TEST ${t} APPEND PROPERTY ENVIRONMENT "HOME=${home}" "XDG_DATA_HOME=${home}/.local/share"
      "XDG_CONFIG_HOME=${home}/.config" "XDG_CACHE_HOME=${home}/.cache")
  endforeach()
  set_property(DIRECTORY PROPERTY ZYNTAR_TEST_HOMES ON)
endfunction()

# zyntar_check_test_homes(DIR): fails the configuration when DIR or a folder
# below it adds tests without calling zyntar_test_homes().
function(zyntar_check_test_homes dir)
  get_property(tests DIRECTORY ${dir} PROPERTY TESTS)
  get_property(done DIRECTORY ${dir} PROPERTY ZYNTAR_TEST_HOMES)
  if(tests AND NOT done)
    message(FATAL_ERROR "${dir}/CMakeLists.txt adds tests but gives them no home: end it with zyntar_test_homes()")
  endif()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(d ${subdirs})
    zyntar_check_test_homes(${d})
  endforeach()
endfunction()
