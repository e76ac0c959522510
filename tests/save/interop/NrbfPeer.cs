// A real BinaryFormatter on the other end of the save record's byte form.
//
//   NrbfPeer.exe check BYTES EXPECTED LIBRARY AGAIN
//       reads BYTES as a SaveData, checks every field against EXPECTED and that the stream
//       named LIBRARY, then serializes the record again into AGAIN under the same library name.
//   NrbfPeer.exe write BYTES EXPECTED [plain|shared|null]
//       fills a SaveData with values of every kind, serializes it into BYTES and lists the
//       values in EXPECTED; "shared" makes two string members one instance (a reference in the
//       stream), "null" leaves one string member null.
//
// EXPECTED has one line per field in declaration order: name, kind and value separated by
// tabs. Kinds: i (decimal Int32), f (hex bits of the Single), b (0 or 1), s (hex of the UTF-8
// bytes), n (a null string).
using System;
using System.Collections.Generic;
using System.IO;
using System.Reflection;
using System.Runtime.Serialization;
using System.Runtime.Serialization.Formatters.Binary;
using System.Text;

[Serializable]
public class SaveData {
    public int souls = 0;
    public int difficulty = 0;
    public float color_r = 0.0f;
    public float color_g = 1.0f;
    public float color_b = 0.0f;
    public bool isUsingAmmo = false;
    public bool garbageCollection = true;
    public float gameplaySpeed = 1.0f;
    public int savedGoalItemID = -1;
    public int selectedBodyMaterial = 0;
    public int selectedGem = 0;
    public int selectedMusicTrack = 0;
    public string lastMusicTrackName = "Nighttime Escape";
    public bool muzzleFlashes = true;
    public bool containers = true;
    public bool chips = true;
    public bool junk = false;
    public bool juice = true;
    public bool joystick = true;
    public int selectedBackItem = 1;
    public int selectedFrontItem = 0;
    public int selectedMeleeItem = 0;
    public int selectedPose = 0;
    public int selectedSkin = 0;
    public int selectedHead = 0;
    public int selectedFace = 0;
    public int selectedTorso = 0;
    public int selectedHands = 0;
    public int selectedLegs = 0;
    public int selectedFeet = 0;
    public int selectedOpponentBackItem = 1;
    public int selectedOpponentFrontItem = 0;
    public int selectedOpponentMeleeItem = 0;
    public int selectedOpponentPose = 0;
    public int selectedOpponentSkin = 0;
    public int selectedOpponentMaterial = 0;
    public bool sounds = true;
    public bool music = true;
    public int gameMode = 3;
    public int selectedArena = -1;
    public bool sawTutorial = false;
    public bool usesRandomEquipment = false;
    public bool opponentUsesRandomClothesParts = false;
    public bool talking = false;
    public int opponentSetting = 3;
    public string chosenLanguage = "English";
    public bool screenShaking = true;
    public int limbsHealth = 4;
    public float soundsVolume = 0.0f;
    public float musicVolume = 0.0f;
    public float bounciness = 2.0f;
    public float projectilesKnockback = 100.0f;
    public bool unlockedKunaidur;
    public bool unlockedBoomboster;
    public bool unlockedRattatacker;
    public bool unlockedMinipuffer;
    public bool unlockedBottle;
    public bool unlockedSnowball;
    public bool unlockedAxe;
    public bool unlockedSoroka;
    public bool unlockedTurtler;
    public bool unlockedNinjuken;
    public bool unlockedSnipurus;
    public bool unlockedMinipukanus;
    public bool unlockedDeckOfCards;
    public bool unlockedDart;
    public bool unlockedSpear;
    public bool unlockedGrenowcher;
    public bool unlockedBazookus;
    public bool unlockedHeadknocker;
    public bool unlockedKatana;
    public bool unlockedGrenady;
    public bool unlockedKnifus;
    public bool unlockedSaberus;
    public bool unlockedLightwaver;
    public bool unlockedChainroller;
    public bool unlockedFlamepewer;
    public bool unlockedFlameCocktail;
    public bool unlockedBinkgun;
    public bool unlockedMustol;
    public bool unlockedPenetraucher;
    public bool unlockedBallOfFire;
    public bool unlockedIdletator;
    public bool unlockedHotusMomentus;
    public bool unlockedBlowshooher;
    public bool unlockedTempodowner;
    public bool unlockedCrowbar;
    public bool unlockedBrick;
    public bool unlockedAutoseeker;
    public bool unlockedStickusBombus;
    public bool unlockedSuckusExplodus;
    public bool unlockedUzikus;
    public bool unlockedAutoshotgunus;
    public bool unlockedMachetus;
    public bool unlockedGuitar;
    public bool unlockedSword;
    public bool unlockedBasebatus;
    public bool unlockedRubbatus;
    public bool unlockedMastablasta;
    public bool unlockedPluvakus;
    public bool unlockedSitting;
    public bool unlockedArrogant;
    public bool unlockedLevitating;
    public bool unlockedLying;
    public bool unlockedCrazy;
    public bool unlockedSittingOnGround;
    public bool unlockedJumping;
    public bool unlockedSirDonDigidon;
    public bool unlockedSantaClaus;
    public bool unlockedWoodcutter;
    public bool unlockedDounodewey;
    public bool unlockedCoolGuy;
    public bool unlockedGrandson;
    public bool unlockedPowersuit;
    public bool unlockedNinja;
    public bool unlockedRick;
    public bool unlockedSovietHat;
    public bool unlockedSkull;
    public bool unlockedResoluteNinja;
    public bool unlockedSandLover;
    public bool unlockedAshwalker;
    public bool unlockedCommander;
    public bool unlockedCuttingTool;
    public bool unlockedSpaceNinja;
    public bool unlockedMountains;
    public bool unlockedDesert;
    public bool unlockedCave;
    public bool unlockedMeleeGem;
    public bool unlockedMetal;
    public bool unlockedGrass;
    public bool unlockedRubber;
    public bool unlockedPlastic;
    public bool unlockedGlass;
    public bool unlockedSunset;
    public bool unlockedGrassSword;
    public bool unlockedCowboy;
    public bool unlockedRock;
    public bool unlockedCarton;
    public bool unlockedCotton;
    public bool unlockedTesler;
}

// Takes the class named SaveData from whatever library the stream names, and writes it back
// under a name of our choosing.
sealed class SaveDataBinder : SerializationBinder {
    public string SeenLibrary;
    public string WriteLibrary;

    public override Type BindToType(string assemblyName, string typeName) {
        if (typeName != "SaveData") throw new SerializationException("unexpected class " + typeName);
        SeenLibrary = assemblyName;
        return typeof(SaveData);
    }

    public override void BindToName(Type serializedType, out string assemblyName, out string typeName) {
        assemblyName = WriteLibrary;
        typeName = serializedType.Name;
    }
}

static class Peer {
    static readonly UTF8Encoding Utf8 = new UTF8Encoding(false, true);

    static FieldInfo[] Fields() {
        var fields = typeof(SaveData).GetFields(BindingFlags.Public | BindingFlags.Instance);
        Array.Sort(fields, (a, b) => a.MetadataToken.CompareTo(b.MetadataToken)); // declaration order
        return fields;
    }

    static string Hex(byte[] bytes) {
        var sb = new StringBuilder();
        foreach (byte b in bytes) sb.Append(b.ToString("x2"));
        return sb.ToString();
    }

    static byte[] FromHex(string hex) {
        var bytes = new byte[hex.Length / 2];
        for (int i = 0; i < bytes.Length; ++i) bytes[i] = Convert.ToByte(hex.Substring(2 * i, 2), 16);
        return bytes;
    }

    static string Describe(object value) {
        if (value == null) return "n\t";
        if (value is int) return "i\t" + ((int)value).ToString();
        if (value is float) return "f\t" + BitConverter.ToInt32(BitConverter.GetBytes((float)value), 0).ToString("x8");
        if (value is bool) return "b\t" + ((bool)value ? "1" : "0");
        return "s\t" + Hex(Utf8.GetBytes((string)value));
    }

    static int Check(string bytesPath, string expectedPath, string library, string againPath) {
        var binder = new SaveDataBinder();
        var formatter = new BinaryFormatter { Binder = binder };
        object result;
        using (var stream = File.OpenRead(bytesPath)) result = formatter.Deserialize(stream);
        var data = result as SaveData;
        if (data == null) {
            Console.WriteLine("the stream holds a " + (result == null ? "null" : result.GetType().FullName));
            return 1;
        }
        int failures = 0;
        if (binder.SeenLibrary != library) {
            Console.WriteLine("library: got '" + binder.SeenLibrary + "', expected '" + library + "'");
            ++failures;
        }
        var fields = Fields();
        var lines = File.ReadAllLines(expectedPath);
        if (lines.Length != fields.Length) {
            Console.WriteLine("expected " + lines.Length + " fields, SaveData has " + fields.Length);
            ++failures;
        }
        for (int i = 0; i < lines.Length && i < fields.Length; ++i) {
            var parts = lines[i].Split('\t');
            if (parts[0] != fields[i].Name) {
                Console.WriteLine("field " + i + ": expected '" + parts[0] + "', SaveData has '" + fields[i].Name + "'");
                ++failures;
                continue;
            }
            string got = Describe(fields[i].GetValue(data));
            string want = parts[1] + "\t" + parts[2];
            if (got != want) {
                Console.WriteLine(fields[i].Name + ": got " + got + ", expected " + want);
                ++failures;
            }
        }
        binder.WriteLibrary = library;
        using (var stream = File.Create(againPath)) formatter.Serialize(stream, data);
        Console.WriteLine(failures == 0 ? "all fields match" : failures + " mismatches");
        return failures == 0 ? 0 : 1;
    }

    static readonly int[] Ints = { 0, 1, -1, int.MaxValue, int.MinValue, 3, 140, -1000000, 65536, 0x7F, 0x80 };
    static readonly float[] Floats = {
        0.0f, -0.0f, 1.0f, -2.5f, float.MaxValue, float.MinValue, float.Epsilon, 1e-38f, 100.0f, 0.1f,
        float.PositiveInfinity, float.NegativeInfinity
    };
    static readonly string[] Strings = { "Русский", "Nighttime Escape", "", "Ёжик в тумане \U0001F3AE", "Tab\tand\nnewline" };

    static int Write(string bytesPath, string expectedPath, string variant) {
        var data = new SaveData();
        var fields = Fields();
        int ints = 0, floats = 0, bools = 0, strings = 0;
        foreach (var f in fields) {
            if (f.FieldType == typeof(int)) f.SetValue(data, Ints[ints++ % Ints.Length]);
            else if (f.FieldType == typeof(float)) f.SetValue(data, Floats[floats++ % Floats.Length]);
            else if (f.FieldType == typeof(bool)) f.SetValue(data, (bools++ % 3) != 1);
            else f.SetValue(data, Strings[strings++ % Strings.Length]);
        }
        if (variant == "shared") data.chosenLanguage = data.lastMusicTrackName;
        if (variant == "null") data.chosenLanguage = null;
        using (var stream = File.Create(bytesPath)) new BinaryFormatter().Serialize(stream, data);
        var lines = new List<string>();
        foreach (var f in fields) lines.Add(f.Name + "\t" + Describe(f.GetValue(data)));
        File.WriteAllLines(expectedPath, lines.ToArray());
        return 0;
    }

    static int Main(string[] args) {
        try {
            if (args.Length == 5 && args[0] == "check") return Check(args[1], args[2], args[3], args[4]);
            if ((args.Length == 3 || args.Length == 4) && args[0] == "write")
                return Write(args[1], args[2], args.Length == 4 ? args[3] : "plain");
            Console.WriteLine("usage: NrbfPeer.exe check BYTES EXPECTED LIBRARY AGAIN | write BYTES EXPECTED [plain|shared|null]");
            return 2;
        } catch (Exception e) {
            Console.WriteLine(e.GetType().Name + ": " + e.Message);
            return 2;
        }
    }
}
