/* Prints the size and field offsets of every record of netrova_config.h as
 * JSON, so that the Python package's ctypes records can be checked against
 * what the C compiler makes of the header. */
#include <stddef.h>
#include <stdio.h>

#include "netrova_config.h"

#define RECORD(type)                                                                                \
  printf("%s\"%s\": {\"size\": %zu, \"fields\": {", first_record ? "" : ", ", #type, sizeof(type)), \
      first_record = 0, first_field = 1
#define FIELD(type, name)                                                              \
  printf("%s\"%s\": [%zu, %zu]", first_field ? "" : ", ", #name, offsetof(type, name), \
         sizeof(((type*)0)->name)),                                                    \
      first_field = 0
#define END() printf("}}")

int main(void) {
  int first_record = 1, first_field = 1;
  printf("{");
  RECORD(NetrovaError);
  FIELD(NetrovaError, code);
  FIELD(NetrovaError, system_code);
  FIELD(NetrovaError, step);
  END();
  RECORD(NetrovaTracker);
  FIELD(NetrovaTracker, size);
  FIELD(NetrovaTracker, serial);
  FIELD(NetrovaTracker, status);
  FIELD(NetrovaTracker, address);
  FIELD(NetrovaTracker, mac);
  END();
  RECORD(NetrovaDiscoverOptions);
  FIELD(NetrovaDiscoverOptions, size);
  FIELD(NetrovaDiscoverOptions, seconds);
  FIELD(NetrovaDiscoverOptions, interface_name);
  FIELD(NetrovaDiscoverOptions, requests);
  END();
  RECORD(NetrovaSetOptions);
  FIELD(NetrovaSetOptions, size);
  FIELD(NetrovaSetOptions, timeout);
  FIELD(NetrovaSetOptions, at);
  FIELD(NetrovaSetOptions, no_check);
  FIELD(NetrovaSetOptions, dry_run);
  FIELD(NetrovaSetOptions, progress);
  FIELD(NetrovaSetOptions, progress_user);
  FIELD(NetrovaSetOptions, probe_seconds);
  FIELD(NetrovaSetOptions, off_link);
  END();
  RECORD(NetrovaTraceDatagram);
  FIELD(NetrovaTraceDatagram, size);
  FIELD(NetrovaTraceDatagram, kind);
  FIELD(NetrovaTraceDatagram, reason);
  FIELD(NetrovaTraceDatagram, peer);
  FIELD(NetrovaTraceDatagram, port);
  FIELD(NetrovaTraceDatagram, via);
  FIELD(NetrovaTraceDatagram, system_code);
  FIELD(NetrovaTraceDatagram, bytes);
  FIELD(NetrovaTraceDatagram, length);
  END();
  RECORD(NetrovaProbeOptions);
  FIELD(NetrovaProbeOptions, size);
  FIELD(NetrovaProbeOptions, seconds);
  FIELD(NetrovaProbeOptions, no_raw);
  END();
  RECORD(NetrovaProbeReport);
  FIELD(NetrovaProbeReport, size);
  FIELD(NetrovaProbeReport, reach);
  FIELD(NetrovaProbeReport, system_code);
  FIELD(NetrovaProbeReport, reason);
  FIELD(NetrovaProbeReport, rtt_ms);
  END();
  RECORD(NetrovaOutcome);
  FIELD(NetrovaOutcome, size);
  FIELD(NetrovaOutcome, result);
  FIELD(NetrovaOutcome, serial);
  FIELD(NetrovaOutcome, address);
  FIELD(NetrovaOutcome, sends);
  FIELD(NetrovaOutcome, datagram);
  FIELD(NetrovaOutcome, datagram_size);
  FIELD(NetrovaOutcome, reason);
  FIELD(NetrovaOutcome, error);
  FIELD(NetrovaOutcome, from);
  FIELD(NetrovaOutcome, check);
  FIELD(NetrovaOutcome, hardware);
  FIELD(NetrovaOutcome, address_count);
  FIELD(NetrovaOutcome, addresses);
  END();
  RECORD(NetrovaPlanRow);
  FIELD(NetrovaPlanRow, size);
  FIELD(NetrovaPlanRow, serial);
  FIELD(NetrovaPlanRow, dhcp);
  FIELD(NetrovaPlanRow, address);
  FIELD(NetrovaPlanRow, mask);
  FIELD(NetrovaPlanRow, gateway);
  FIELD(NetrovaPlanRow, dhcp_at);
  FIELD(NetrovaPlanRow, setting_seen);
  END();
  RECORD(NetrovaApplyOptions);
  FIELD(NetrovaApplyOptions, size);
  FIELD(NetrovaApplyOptions, parallel);
  FIELD(NetrovaApplyOptions, scratch);
  FIELD(NetrovaApplyOptions, timeout);
  FIELD(NetrovaApplyOptions, dry_run);
  FIELD(NetrovaApplyOptions, progress);
  FIELD(NetrovaApplyOptions, progress_user);
  FIELD(NetrovaApplyOptions, probe_seconds);
  FIELD(NetrovaApplyOptions, skip_missing);
  FIELD(NetrovaApplyOptions, off_link);
  FIELD(NetrovaApplyOptions, counts);
  END();
  RECORD(NetrovaRowOutcome);
  FIELD(NetrovaRowOutcome, size);
  FIELD(NetrovaRowOutcome, result);
  FIELD(NetrovaRowOutcome, plan_error);
  FIELD(NetrovaRowOutcome, field);
  FIELD(NetrovaRowOutcome, from);
  FIELD(NetrovaRowOutcome, to);
  FIELD(NetrovaRowOutcome, sends);
  FIELD(NetrovaRowOutcome, via_scratch);
  FIELD(NetrovaRowOutcome, scratch);
  FIELD(NetrovaRowOutcome, check);
  FIELD(NetrovaRowOutcome, hardware);
  FIELD(NetrovaRowOutcome, other_serial);
  FIELD(NetrovaRowOutcome, reason);
  END();
  RECORD(NetrovaApplyStep);
  FIELD(NetrovaApplyStep, size);
  FIELD(NetrovaApplyStep, row);
  FIELD(NetrovaApplyStep, from);
  FIELD(NetrovaApplyStep, to);
  FIELD(NetrovaApplyStep, to_scratch);
  FIELD(NetrovaApplyStep, after);
  FIELD(NetrovaApplyStep, datagram);
  FIELD(NetrovaApplyStep, datagram_size);
  END();
  RECORD(NetrovaApplySummary);
  FIELD(NetrovaApplySummary, size);
  FIELD(NetrovaApplySummary, end);
  FIELD(NetrovaApplySummary, error);
  FIELD(NetrovaApplySummary, reason);
  FIELD(NetrovaApplySummary, step_count);
  FIELD(NetrovaApplySummary, rings);
  FIELD(NetrovaApplySummary, scratch);
  END();
  printf("}\n");
  return 0;
}
