#include "installer/game_table.h"

namespace game_table {

namespace {

Table make_builtin() {
  Table t;
  t.game_name = "VELORA TRACKSTAR";
  t.title = {"Halvorn", "Velora", "Trackstar"};
  t.update_title = {"Halvorn", "Velora", "Trackstar Update Disk"};
  t.detection_file = "VR.EXE";
  t.default_target = "C:\\KVX\\VRACE";
  t.sizes = {
      {1, "~Full Game Installation (6.28 Mb Disk Space)", 6282382, "rintro.bin", "full.bat"},
      {2, "~Medium Game Installation (3.77 Mb Disk Space)", 3771795, "crash01.dat", "med.bat"},
      {3, "~Small Game Installation (2.19 Mb Disk Space)", 2194956, "", "small.bat"},
  };
  t.update_text = "~Update Installation ";
  t.update_memory = 600000;

  t.config_file = "VRCE.$$$";
  t.record_size = 8;
  t.fields = {"sound_card", "speech_address", "speech_irq", "speech_drq"};
  Menu sound;
  sound.heading = "Sound Device:";
  sound.x = 24;
  sound.y = 2;
  sound.field = 0;
  sound.options = {{0, false, "~P.C Speaker"},
                   {1, false, "~AdLib sound card"},
                   {2, false, "~SoundBlaster"},
                   {3, false, "~Roland MT-32/LAPC-1"}};
  t.screens = {Screen{{sound}}};
  t.devices = {"- P.C Speaker -", "- AdLib Board -", "- SoundBlaster -", "- Roland board -"};

  t.device_field = 0;
  t.variants = {{0, 'b'}, {1, 'a'}, {2, 'a'}, {3, 'r'}};
  t.copies = {{"sound.BIN", "xsound.bin", CopyWhen::kAlways},
              {"intro.bin", "xintro.bin", CopyWhen::kFull},
              {"ingame.bin", "xingame.bin", CopyWhen::kFullOrMedium},
              {"credit.bin", "xcredit.bin", CopyWhen::kConfigured}};
  t.preference_file = "vrprefs.dat";
  t.preference_sources[0] = "";
  t.preference_sources[1] = "vrprefs.286";
  t.preference_sources[2] = "vrprefs.386";
  t.preference_sources[3] = "vrprefs.486";
  t.start_file = "vrce.bat";
  t.start_command = "VRCE";
  return t;
}

}  // namespace

const Table& builtin() {
  static const Table table = make_builtin();
  return table;
}

int cpu_slot(int cpu_type) {
  switch (cpu_type) {
    case 86:
      return 0;
    case 286:
      return 1;
    case 386:
      return 2;
    case 486:
      return 3;
    default:
      return -1;
  }
}

}  // namespace game_table
