# The entries of Orvane.app's Info.plist that are given only when set (an
# unset one is missing, not empty), as ORVANE_PLIST_OPTIONAL_ENTRIES for
# Sources/OrvaneMac/Resources/Info.plist.in: the telemetry endpoint (the
# build's base with the upload path) and the update feed and its key.
macro(_orvane_plist_entry key value)
  if(NOT "${value}" STREQUAL "")
    set(_orvane_value "${value}")
    string(REPLACE "&" "&amp;" _orvane_value "${_orvane_value}")
    string(REPLACE "<" "&lt;" _orvane_value "${_orvane_value}")
    string(REPLACE ">" "&gt;" _orvane_value "${_orvane_value}")
    string(APPEND ORVANE_PLIST_OPTIONAL_ENTRIES "\t<key>${key}</key>\n\t<string>${_orvane_value}</string>\n")
  endif()
endmacro()

function(orvane_plist_optional_entries telemetry_base feed_url public_key)
  set(ORVANE_PLIST_OPTIONAL_ENTRIES "")
  if(NOT "${telemetry_base}" STREQUAL "")
    _orvane_plist_entry(OrvaneTelemetryEndpoint "${telemetry_base}/functions/v1/telemetry-events")
  endif()
  _orvane_plist_entry(SUFeedURL "${feed_url}")
  _orvane_plist_entry(SUPublicEDKey "${public_key}")
  set(ORVANE_PLIST_OPTIONAL_ENTRIES "${ORVANE_PLIST_OPTIONAL_ENTRIES}" PARENT_SCOPE)
endfunction()
