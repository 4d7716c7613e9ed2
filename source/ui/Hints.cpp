/*
 * Turns a hint id into its English and Japanese guide texts, and holds the process-wide language
 * flag. hintFor searches the fixed table first; an id not found there that starts with "ch" or
 * "tap" goes to numberedHint, which splits it into number and kind and joins a label, the number
 * and a suffix from a kind table. The tables are constant, so lookups share no mutable state, and
 * the outputs are written only once a row has matched. The language flag plays no part in the
 * lookup: hintFor fills in both languages and leaves the choice to its caller.
 */
#include "Hints.h"

#include <cstring>

namespace tnui
{

// clang-format off
const std::array<HintText, 45> kMorvexHints { {
    { "preset", "Presets: the ten factory presets, then your own, and saving, renaming and deleting yours. Moving a control afterwards switches a factory preset to Custom and marks your own with *.",
      "プリセット：10 のファクトリープリセットと自分のプリセット、そのセーブ・リネーム・デリート。その後つまみを動かすと、ファクトリーは Custom に切り替わり、自分のプリセットには * を表示します。" },
    { "act:presetPrev", "Previous preset, in the menu's order: factory presets, then your own.",
      "ひとつ上のプリセットへ（メニューの上から：ファクトリー、自分のプリセット）。" },
    { "act:presetNext", "Next preset, in the menu's order: factory presets, then your own.",
      "ひとつ下のプリセットへ（メニューの上から：ファクトリー、自分のプリセット）。" },
    { "act:bypass", "Bypasses the whole delay. The dry signal comes back at the same latency.",
      "ディレイ全体をバイパスします。原音は同じレイテンシで出力されます。" },
    { "act:headphones", "Headphone preview: the bus heard as two ears on its first two channels, the others silent. A bounce made with it on is binaural.",
      "ヘッドホン試聴：バス全体を両耳で CH1-2 に聴き、他は無音。オンのままのバウンスはバイノーラルになります。" },
    { "act:detail", "Shows or hides the channel / tap / particle editors.",
      "チャンネル・タップ・パーティクルの編集画面の表示／非表示を切り替えます。" },
    { "act:a", "Recall the A setting.", "A の設定を呼び出します。" },
    { "act:b", "Recall the B setting.", "B の設定を呼び出します。" },
    { "act:copy", "Copy the current setting to the other slot.", "現在の設定をもう一方のスロットにコピーします。" },
    { "act:lang", "Switch the guide and the tooltips between English and Japanese.",
      "説明とツールチップの言語を英語／日本語で切り替えます。" },
    { "act:page0", "Shows the CHANNELS page: one delay per loudspeaker.", "CHANNELS 画面：スピーカーごとに1本のディレイ。" },
    { "act:page1", "Shows the TAPS page: sixteen panned taps, each with its own position.", "TAPS 画面：定位を振った16本のタップ。" },
    { "act:page2", "Shows the PARTICLES page: a cloud of delay particles.", "PARTICLES 画面：パーティクルの雲。" },
    { "act:guide", "Turn the control guide on or off.", "コントロール説明の表示をオン／オフします。" },
    { "act:echoes", "ORBIT shows where the echoes come from; ECHOES shows when each one reaches each loudspeaker and how loud, worked out from the settings. Point at an echo to name it.",
      "ORBIT はエコーの方角を、ECHOES は各スピーカーに来るエコーの時間とレベルを設定から表示します。エコーにマウスを重ねると説明が出ます。" },
    { "act:meters", "Upper bar input, lower output, line under them wet share; number: output peak, held 2 s. Lit square: over 0 dBFS, click to clear.",
      "上：入力、下：出力、その下：ウェット。数値：出力のピーク（2 s）。明るいマーク：0 dBFS を上回った（クリックで消えます）。" },
    { "mode", "What makes the echoes: CHANNELS (one delay per loudspeaker), TAPS (panned taps) or PARTICLES (a cloud).",
      "余韻の作り方：CHANNELS（各スピーカーに1本）、TAPS（定位を振ったタップ）、PARTICLES（雲状）。" },
    { "kill", "KILL: mutes the wet signal, leaving only the dry input.", "KILL：ウェット信号を消し、原音だけにします。" },
    { "dryWet", "Balance between the dry input and the delay, 0-100 %. The default preset opens at 100 %: the usual place for the delay is an aux return, where the send already carries the dry signal.",
      "原音とディレイのバランス（0〜100 %）。初期プリセットは 100 % で開きます。ディレイは aux リターンで使うことが多く、センド側で原音が確保されるためです。" },
    { "outputGain", "Output gain of the whole plug-in, -24 to +12 dB.", "プラグイン全体の出力ゲイン（-24〜+12 dB）。" },
    { "airAmount", "Air simulation: the high frequencies of each echo are damped with distance, as air does.",
      "空気シミュレーション：距離に応じて各エコーの高域を空気のように減衰させます。" },
    { "lowCut", "Low cut of the wet signal, 20-1000 Hz.", "ウェット信号のローカット（20〜1000 Hz）。" },
    { "highCut", "High cut of the wet signal, 1-20 kHz.", "ウェット信号のハイカット（1〜20 kHz）。" },
    { "motionType", "How the field moves: static, rotating, random, up/down or floating.",
      "空間の動き方：静止・回転（CW/CCW）・ランダム・上下・浮遊。" },
    { "motionSpeed", "Speed of the motion, 0.01-4 Hz.", "動きの速さ（0.01〜4 Hz）。" },
    { "tempoSync", "Locks the delay times to the host tempo.", "ディレイタイムをホストのテンポに同期します。" },
    { "bpm", "Tempo used when the host does not supply one, 40-300 BPM.", "ホストからテンポが来ないときに使う BPM（40〜300）。" },
    { "swing", "Swing on the synced divisions, 0-100 %.", "同期ディビジョンにかけるスウィング（0〜100 %）。" },
    { "lfeBypass", "Keeps the LFE channel out of the delay.", "LFE チャンネルをディレイから外します。" },
    { "linkAll", "Channel 1's delay time sets the time of every channel.", "CH1 のディレイタイムを全チャンネルに適用します。" },
    { "dopplerFree", "Doppler-Free: moving echoes keep their pitch instead of sliding.",
      "ドップラーフリー：動くエコーの音程が変化しないようにします。" },
    { "wallSnap", "Wall Snap: reflections snap to the room's walls instead of moving freely.",
      "ウォールスナップ：反射を自由に動かさず、部屋の壁の位置に合わせます。" },
    { "roomSize", "Room size used by Wall Snap and the air model, in metres.",
      "ウォールスナップと空気モデルが使う部屋の大きさ（メートル）。" },
    { "particleCount", "Number of particles in the cloud, 1-100.", "雲の中のパーティクル数（1〜100）。" },
    { "particlePattern", "Shape of the cloud: sphere, horizontal, vertical or soundscape.", "雲の形：球・水平・垂直・サウンドスケープ。" },
    { "particleDistribution", "How the particles are spread: linear or gaussian.", "パーティクルの分布：リニアまたはガウス。" },
    { "particleTime", "Base delay time of the cloud, 0-5000 ms.", "雲の基準ディレイタイム（0〜5000 ms）。" },
    { "particleGain", "Level of each particle.", "各パーティクルのレベル。" },
    { "particleFeedback", "Feedback of the particle cloud, 0-95 %.", "パーティクル雲のフィードバック（0〜95 %）。" },
    { "particleTimeDiv", "Random spread of the particle times, 0-100 %.", "パーティクルの時間のばらつき（0〜100 %）。" },
    { "particleGainDiv", "Random spread of the particle levels.", "パーティクルのレベルのばらつき。" },
    { "particlePanDiv", "Random spread of the particle positions.", "パーティクルの定位のばらつき。" },
    { "particleDistance", "Distance attenuation of the particles, 0-100 %.", "パーティクルの距離減衰（0〜100 %）。" },
    { "particleAzimuth", "Centre azimuth of the cloud, -180 to 180 degrees.", "雲の中心の方位角（-180〜180度）。" },
    { "particleElevation", "Centre elevation of the cloud, 0 to 90 degrees.", "雲の中心の仰角（0〜90度）。" },
} };

// Each text continues a label such as CH3 and must begin with a blank, because numberedHint adds
// no separator. The row count stands in the type here and in the header, and both have to change
// with the rows: an array with too few rows still compiles and ends in null pointers, which the
// lookup would then read. The same holds for the other two tables.
const std::array<HintKind, 6> kChannelHintKinds { {
    { "time", " delay time, 0-5000 ms.", " のディレイタイム（0〜5000 ms）。" },
    { "gain", " level of this channel's echo.", " のエコーのレベル。" },
    { "feedback", " feedback of this channel, 0-95 %.", " のフィードバック（0〜95 %）。" },
    { "division", " tempo division used when TEMPO SYNC is on.", " のテンポ同期時のディビジョン。" },
    { "timing", " feel of the synced division: straight, dotted or triplet.", " の同期ディビジョンの解釈（ストレート／ドット／3連）。" },
    { "active", " switches this channel's delay on or off.", " のディレイのオン／オフ。" },
} };

// A kind is the tail of the id after its number, so "tap5On" finds "on" and "tap12Azimuth" finds
// "azimuth". The whole tail is compared, so the order of the rows has no effect as long as no kind
// appears twice; of two equal kinds the first would win.
const std::array<HintKind, 10> kTapHintKinds { {
    { "on", " is switched on or off.", " のオン／オフ。" },
    { "routing", " input routing: a bus group (All / Front / Surround / Height) or one channel.",
      " の入力ルーティング（All／Front／Surround／Height、または単一チャンネル）。" },
    { "time", " delay time, 0-5000 ms.", " のディレイタイム（0〜5000 ms）。" },
    { "division", " tempo division used when TEMPO SYNC is on.", " のテンポ同期時のディビジョン。" },
    { "timing", " feel of the synced division: straight, dotted or triplet.", " の同期ディビジョンの解釈（ストレート／ドット／3連）。" },
    { "gain", " level of this tap.", " のレベル。" },
    { "feedback", " feedback of this tap, 0-95 %.", " のフィードバック（0〜95 %）。" },
    { "azimuth", " horizontal position, -180 to 180 degrees.", " の水平位置（-180〜180度）。" },
    { "elevation", " height position, 0 to 90 degrees.", " の高さ（0〜90度）。" },
    { "distance", " distance from the listener, 0-100 % (100 % = 20 m).", " の聴取位置からの距離（0〜100 %、100 %＝20 m）。" },
} };
// clang-format on

namespace
{
/** "ch3Time" with prefix "ch": number 3 and kind "Time". False when the
    number is outside 1..maxNumber or the kind is in no row of `kinds`. */
template <size_t N>
bool numberedHint (const juce::String& id, const char* prefix, const char* label, int maxNumber,
                   const std::array<HintKind, N>& kinds, juce::String& english, juce::String& japanese)
{
    // The caller has already checked the prefix. It is plain ASCII, so the byte count from strlen
    // equals the character count that substring expects: "tap12Gain" leaves "12Gain".
    const auto rest = id.substring ((int) std::strlen (prefix));
    int digits = 0, n = 0;
    // Reads the number at the front: for "12Gain" n goes 0, 1, 12 and digits ends at 2, where the
    // kind starts. Leading zeros are accepted, so "ch03Time" gives the same texts as "ch3Time".
    while (digits < rest.length() && juce::CharacterFunctions::isDigit (rest[digits]))
    {
        // Held just above any valid number, so that a long run of digits cannot overflow.
        n = juce::jmin (n * 10 + (int) (rest[digits] - '0'), 1000);
        ++digits;
    }

    // Without a digit n is still 0, so "chTime" fails here, as do "ch0Time" and "ch13Time". A
    // number held at the cap of 1000 is rejected too, which works only while maxNumber stays below
    // 1000.
    if (n < 1 || n > maxNumber)
        return false;

    // The rest has to be a complete kind word; "ch3" leaves an empty one, which matches no row.
    const auto kind = rest.substring (digits);
    for (const auto& row : kinds)
        if (kind.equalsIgnoreCase (row.kind))
        {
            // The head uses the label, not the id's own prefix: "ch3Time" gives "CH3" and then "
            // delay time, 0-5000 ms.".
            const auto head = juce::String (label) + juce::String (n);
            // The tables hold UTF-8 bytes, and juce::String's plain const char* constructor is
            // meant for ASCII only, so the conversion has to be explicit.
            english = head + juce::String::fromUTF8 (row.english);
            japanese = head + juce::String::fromUTF8 (row.japanese);
            return true;
        }

    return false;
}
} // namespace

bool hintFor (const juce::String& id, juce::String& english, juce::String& japanese)
{
    // Exact ids are compared with regard to case, unlike the kind words. As this search runs
    // first, a row added to the table for "ch1Time" would replace the text built for that one
    // channel.
    for (const auto& row : kMorvexHints)
        if (id == row.id)
        {
            english = juce::String::fromUTF8 (row.english);
            japanese = juce::String::fromUTF8 (row.japanese);
            return true;
        }

    // The answer is final either way: an id that starts with "ch" but has a bad number or kind
    // returns false without trying the tap table.
    if (id.startsWith ("ch"))
        return numberedHint (id, "ch", "CH", 12, kChannelHintKinds, english, japanese);

    if (id.startsWith ("tap"))
        return numberedHint (id, "tap", "TAP", 16, kTapHintKinds, english, japanese);

    return false;
}

// The static is set up on the first call and starts as English. Callers get a reference, so
// assigning to the call's result changes what later readers see. It is a plain bool without a
// lock, hence the single thread, and nothing announces a change, so whoever keeps a copy must read
// it again.
bool& guideJapanese()
{
    static bool japanese = false;
    return japanese;
}

} // namespace tnui
