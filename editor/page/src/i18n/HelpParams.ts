import { ParamIndex as P } from "../params/ParamIndex";
import { help, type HelpEntry } from "./HelpEntry";

// Help for every parameter of the panel, keyed by the upper index.
export const HelpByParam: Record<number, HelpEntry> = {
  [P.AssignMode]: help(
    "Assign Mode",
    [
      "Decides how the layer hands its voices to the keys you play.",
      "Tip: Unison-2 stacks the whole polyphony on one key for huge leads; Poly-2 gives every chord note a detuned stack of four.",
    ],
    "アサインモード",
    [
      "鍵盤にボイスをどう割り当てるかを決めます。",
      "ヒント：Unison-2は全ボイスを1音に重ねる極太リード、Poly-2は和音の各音に4ボイスずつデチューンして重ねます。",
    ],
    [
      [
        "Solo",
        "One voice, last-note priority; legato playing does not retrigger.",
        "1ボイスのモノフォニック。レガートでは再トリガーしません。",
      ],
      ["Unison-1", "Monophonic with all voices stacked on the note.", "全ボイスを1音に重ねるモノフォニック。"],
      [
        "Unison-2",
        "Polyphonic unison: the stack shrinks as you add keys.",
        "ポリフォニックなユニゾン。押す鍵が増えると重ねる数が減ります。",
      ],
      ["Poly-1", "Plain polyphony, one voice per key (default).", "1鍵1ボイスの通常のポリフォニック（初期値）。"],
      [
        "Poly-2",
        "Up to four keys with four detuned voices each.",
        "最大4鍵まで、各音に4ボイスをデチューンして重ねます。",
      ],
    ],
  ),
  [P.KeyMode]: help(
    "Key Mode",
    [
      "How the keyboard reaches the two layers (upper and lower tone).",
      "In Whole only the upper layer plays and the patch section edits both layers at once.",
    ],
    "キーモード",
    [
      "鍵盤を2つのレイヤー（アッパー／ロワー・トーン）にどう振り分けるかを決めます。",
      "Wholeではアッパーだけが鳴り、パッチセクションの操作は両レイヤーに同時に反映されます。",
    ],
    [
      ["Whole", "The upper tone over the whole keyboard.", "鍵盤全体でアッパー・トーンを演奏。"],
      ["Dual", "Both tones on every key, layered.", "全鍵で2つのトーンを重ねて演奏。"],
      [
        "Split-1",
        "Lower tone below the split point, upper tone above.",
        "スプリット・ポイントより下がロワー、上がアッパー。",
      ],
      [
        "Split-2",
        "Split by MIDI channel: channel 1 upper, channel 2 lower.",
        "MIDIチャンネルで分割：ch1がアッパー、ch2がロワー。",
      ],
    ],
  ),
  [P.SplitPoint]: help(
    "Split Point",
    [
      "The key where the keyboard splits in Split-1, as a MIDI note number (21..108; 60 is middle C).",
      "Keys below it play the lower tone, keys from it upwards the upper tone.",
    ],
    "スプリット・ポイント",
    [
      "Split-1で鍵盤を分ける位置をMIDIノート番号で指定します（21〜108、60が中央のC）。",
      "これより下の鍵はロワー・トーン、この鍵から上はアッパー・トーンを鳴らします。",
    ],
  ),
  [P.Balance]: help(
    "Balance",
    [
      "The level balance between the upper and lower tone in Dual and Split modes.",
      "The centre plays both at equal level. Has no effect in Whole mode.",
    ],
    "バランス",
    [
      "DualやSplitモードでのアッパーとロワーの音量バランスです。",
      "中央で両者が同じ音量になります。Wholeモードでは効きません。",
    ],
  ),
  [P.HoldMode]: help(
    "Hold",
    ["Decides how this layer answers the sustain pedal (controller 64)."],
    "ホールド",
    ["このレイヤーがサステイン・ペダル（CC64）にどう反応するかを決めます。"],
    [
      ["MIDI", "Notes are held while the pedal is down.", "ペダルを踏んでいる間、音を保持します。"],
      ["On", "Hold always on.", "常にホールドします。"],
      [
        "Off",
        "The pedal is ignored by this layer, handy for a bass under a held pad.",
        "ペダルを無視します。パッドを伸ばしつつベースを切りたい時に。",
      ],
    ],
  ),
  [P.VCO1BendMode]: help(
    "VCO-1 Bend",
    [
      "How far the pitch-bend wheel moves VCO-1.",
      "Setting one VCO to Off and the other to Wide bends an interval between them.",
    ],
    "VCO-1 ベンド",
    [
      "ピッチベンドでVCO-1がどれだけ動くかを決めます。",
      "片方をOff、もう片方をWideにすると、2つのVCOの音程差そのものを曲げられます。",
    ],
    [
      ["Wide", "Twice the bend range.", "ベンド幅の2倍。"],
      ["Norm", "The bend range as set by SENS.", "SENSで設定したベンド幅。"],
      ["Off", "Not bent.", "ベンドしません。"],
    ],
  ),
  [P.VCO2BendMode]: help(
    "VCO-2 Bend",
    ["How far the pitch-bend wheel moves VCO-2."],
    "VCO-2 ベンド",
    ["ピッチベンドでVCO-2がどれだけ動くかを決めます。"],
    [
      ["Wide", "Twice the bend range.", "ベンド幅の2倍。"],
      ["Norm", "The bend range as set by SENS.", "SENSで設定したベンド幅。"],
      ["Off", "Not bent.", "ベンドしません。"],
    ],
  ),
  [P.LFO2Mode]: help(
    "After Touch Select",
    [
      "Chooses what after-touch (or the modulation wheel, whichever is higher) does.",
      "VCO fades in vibrato from LFO-2; VCF opens the filter cutoff.",
    ],
    "アフタータッチ・セレクト",
    [
      "アフタータッチ（またはモジュレーション・ホイールの大きい方）で何を動かすかを選びます。",
      "VCOはLFO-2によるビブラートをかけ、VCFはカットオフを開きます。",
    ],
    [
      ["VCO", "Vibrato from LFO-2.", "LFO-2によるビブラート。"],
      ["VCF", "Raises the cutoff frequency.", "カットオフ周波数を上げます。"],
    ],
  ),
  [P.UnisonDetune]: help(
    "Unison Detune",
    [
      "Spreads the pitches of the stacked voices in Unison-1, Unison-2 and Poly-2 (0..1).",
      "Small values give a gentle chorus, high values a wide, raw supersaw-like spread.",
    ],
    "ユニゾン・デチューン",
    [
      "Unison-1／Unison-2／Poly-2で重ねたボイスのピッチの広がりです（0〜1）。",
      "少なめで柔らかいコーラス感、多めで荒々しく広がる分厚い音になります。",
    ],
  ),
  [P.PortamentoTime]: help(
    "Glide Time",
    [
      "Time for the pitch to slide from one note to the next (0..2645 ms).",
      "0 switches portamento off. Try 50..150 ms with Solo for a classic mono lead.",
    ],
    "グライド・タイム",
    [
      "次の音へピッチが滑らかに移る時間です（0〜2645 ms）。",
      "0でポルタメントはオフ。Soloと組み合わせて50〜150 ms程度にすると定番のモノ・リードになります。",
    ],
  ),
  [P.BendRange]: help(
    "Bend Sensitivity",
    ["The pitch-bend range in semitones (0..12.5) for VCOs set to Norm; Wide doubles it."],
    "ベンド・センス",
    ["ピッチベンドの幅を半音単位で設定します（0〜12.5）。NormのVCOに効き、Wideはその2倍です。"],
  ),
  [P.OctaveShift]: help(
    "Octave Shift",
    ["Transposes this layer by whole octaves (-2..+2) without touching the tone itself."],
    "オクターブ・シフト",
    ["トーンの設定はそのままに、このレイヤーをオクターブ単位（-2〜+2）で移調します。"],
    [
      ["-2 / -1", "Down two or one octave.", "2または1オクターブ下げます。"],
      ["Norm", "As played.", "移調なし。"],
      ["+1 / +2", "Up one or two octaves.", "1または2オクターブ上げます。"],
    ],
  ),
  [P.LFO2Rate]: help(
    "LFO-2 Rate",
    [
      "Speed of LFO-2, the triangle LFO behind the after-touch vibrato or filter sweep (0.016..16 Hz).",
      "With SYNC on it follows the host tempo as a note length.",
    ],
    "LFO-2 レート",
    [
      "アフタータッチのビブラートやフィルター変調に使う三角波LFO-2の速さです（0.016〜16 Hz）。",
      "SYNCをオンにすると、ホストのテンポに合わせた音符の長さで揺れます。",
    ],
  ),
  [P.AftertouchSensitivity]: help(
    "After Touch Sensitivity",
    [
      "How strongly after-touch (or the modulation wheel) acts on the target chosen by SELECT (0..1).",
      "At 0 after-touch does nothing.",
    ],
    "アフタータッチ・センス",
    [
      "アフタータッチ（またはモジュレーション・ホイール）がSELECTの対象にどれだけ効くかです（0〜1）。",
      "0ではアフタータッチは効きません。",
    ],
  ),
  [P.StereoMode]: help(
    "Stereo",
    ["How the two layers reach the output."],
    "ステレオ",
    ["2つのレイヤーをどう出力するかを決めます。"],
    [
      ["Mix", "Both layers mixed by BALANCE in the centre.", "BALANCEで混ぜて中央から出力。"],
      ["Separate", "Upper on the left, lower on the right.", "アッパーを左、ロワーを右に分けて出力。"],
    ],
  ),
  [P.VCO1Wave]: help(
    "VCO-1 Waveform",
    ["The basic wave of oscillator 1, the raw material of the sound."],
    "VCO-1 波形",
    ["オシレーター1の基本波形で、音色の素材になります。"],
    [
      ["Triangle", "Soft, few harmonics; flute-like.", "倍音が少なく柔らかい。フルート系に。"],
      ["Sawtooth", "Bright, all harmonics; strings and brass.", "全倍音を含む明るい音。ストリングスやブラスに。"],
      [
        "Pulse",
        "Width set by PW and PWM; nasal to hollow.",
        "PW・PWMで幅が変わるパルス。鼻にかかった音から中空な音まで。",
      ],
      ["Square", "Hollow, odd harmonics; clarinet-like.", "奇数倍音の中空な音。クラリネット系に。"],
    ],
  ),
  [P.VCO2Wave]: help(
    "VCO-2 Waveform",
    ["The basic wave of oscillator 2. Noise turns VCO-2 into a noise source for breath, wind and percussion."],
    "VCO-2 波形",
    ["オシレーター2の基本波形です。Noiseにすると、息づかいや風、打楽器に使えるノイズ源になります。"],
    [
      ["Triangle", "Soft, few harmonics.", "倍音が少なく柔らかい。"],
      ["Sawtooth", "Bright, all harmonics.", "全倍音を含む明るい音。"],
      ["Pulse", "Width set by PW and PWM.", "PW・PWMで幅が変わるパルス。"],
      ["Noise", "White noise, no pitch.", "音程のないホワイトノイズ。"],
    ],
  ),
  [P.VCO1Range]: help(
    "VCO-1 Range",
    ["The footage (octave) of VCO-1, from 32' (lowest) to 2' (highest); 8' is concert pitch."],
    "VCO-1 レンジ",
    ["VCO-1のフィート（オクターブ）です。32'が最も低く2'が最も高く、8'が標準の音程です。"],
  ),
  [P.VCO2Range]: help(
    "VCO-2 Range",
    [
      "The footage of VCO-2. Besides 32'..2' it offers LOW, a very low sub-audio range usable as a modulator, and HI, which lifts it above 2'.",
    ],
    "VCO-2 レンジ",
    ["VCO-2のフィートです。32'〜2'のほか、変調源にも使える超低域のLOWと、2'より高いHIがあります。"],
  ),
  [P.VCO2FineTune]: help(
    "VCO-2 Fine Tune",
    [
      "Detunes VCO-2 against VCO-1 by up to ±50 cents.",
      "A few cents give the slow beating of a classic analogue ensemble; more sounds sour.",
    ],
    "VCO-2 ファイン・チューン",
    [
      "VCO-2をVCO-1に対して最大±50セントずらします。",
      "数セントのずれでアナログらしいゆったりしたうなりが生まれます。ずらし過ぎると濁ります。",
    ],
  ),
  [P.VCO1ModMode]: help(
    "VCO-1 Mod",
    ["How VCO MOD (LFO-1 and ENV-1) moves the pitch of VCO-1."],
    "VCO-1 モジュレーション",
    ["VCO MOD（LFO-1とENV-1）でVCO-1のピッチをどう動かすかを選びます。"],
    [
      ["NRM", "Modulated as set.", "そのまま変調します。"],
      ["OFF", "Not modulated.", "変調しません。"],
      ["INV", "Modulated in the opposite direction.", "逆方向に変調します。"],
    ],
  ),
  [P.VCO2ModMode]: help(
    "VCO-2 Mod",
    ["How VCO MOD moves the pitch of VCO-2. NRM on one VCO and INV on the other spreads them apart for wide vibrato."],
    "VCO-2 モジュレーション",
    ["VCO MODでVCO-2のピッチをどう動かすかを選びます。片方をNRM、もう片方をINVにすると2つが逆に揺れて広がります。"],
    [
      ["NRM", "Modulated as set.", "そのまま変調します。"],
      ["OFF", "Not modulated.", "変調しません。"],
      ["INV", "Modulated in the opposite direction.", "逆方向に変調します。"],
    ],
  ),
  [P.VCOModLFOAmount]: help(
    "VCO Mod LFO-1",
    [
      "Depth of LFO-1 on the VCO pitch, up to about 61 semitones.",
      "Keep it small (a fraction of a semitone) for vibrato; large for sirens and sci-fi effects.",
    ],
    "VCO MOD LFO-1",
    [
      "LFO-1でVCOのピッチを揺らす深さです（最大約61半音）。",
      "ビブラートなら半音未満の浅い設定で。深くするとサイレンやSF的な効果音になります。",
    ],
  ),
  [P.VCOModEnv1Amount]: help(
    "VCO Mod ENV-1",
    [
      "Depth of ENV-1 on the VCO pitch, up to about 24 semitones.",
      "A short decay with a little depth gives a pitch blip at the attack, great for brass and percussive sounds.",
    ],
    "VCO MOD ENV-1",
    [
      "ENV-1でVCOのピッチを動かす深さです（最大約24半音）。",
      "短いディケイで少しかけると立ち上がりにピッチが跳ね、ブラスや打楽器系に効果的です。",
    ],
  ),
  [P.VCOKeyFollow]: help(
    "VCO Key Follow",
    [
      "How much the VCO chosen by VCO SEL follows the keyboard (0..1). At 1 it tracks normally; at 0 it stays at one pitch for every key.",
    ],
    "VCO キー・フォロー",
    ["VCO SELで選んだVCOが鍵盤にどれだけ追従するかです（0〜1）。1で通常の音程、0ではどの鍵でも同じ音程になります。"],
  ),
  [P.VCOKeyFollowSel]: help(
    "VCO Key Follow Select",
    [
      "Chooses which VCO the KYBD amount applies to; the other always tracks fully.",
      "Try a fixed VCO-2 with cross modulation for bell and metallic timbres.",
    ],
    "VCO キー・フォロー選択",
    [
      "KYBDの量をどちらのVCOに効かせるかを選びます。もう一方は常に通常どおり追従します。",
      "VCO-2を固定してクロスモジュレーションをかけると、ベルや金属的な音が作れます。",
    ],
    [
      ["VCO-1", "KYBD acts on VCO-1.", "KYBDをVCO-1に適用。"],
      ["OFF", "Both VCOs track fully.", "両VCOとも通常どおり追従。"],
      ["VCO-2", "KYBD acts on VCO-2.", "KYBDをVCO-2に適用。"],
    ],
  ),
  [P.VCOSync]: help(
    "VCO Sync",
    [
      "Hard sync restarts one oscillator with each cycle of the other. Sweep the synced VCO's pitch (ENV-1 on VCO MOD) for the classic tearing sync lead.",
    ],
    "VCO シンク",
    [
      "ハードシンクは、一方のオシレーターの周期ごとにもう一方をリセットします。シンクされる側のピッチをENV-1で動かすと、定番の鋭いシンク・リードになります。",
    ],
    [
      ["Off", "No sync.", "シンクなし。"],
      ["1→2", "VCO-2 follows VCO-1's cycle.", "VCO-2をVCO-1の周期に同期。"],
      ["2→1", "VCO-1 follows VCO-2's cycle.", "VCO-1をVCO-2の周期に同期。"],
    ],
  ),
  [P.VCOMix]: help(
    "VCO Mix",
    [
      "The balance of VCO-1 and VCO-2 before the filters. Fully left is VCO-1 only, fully right VCO-2 only, the centre both equally.",
    ],
    "VCO ミックス",
    [
      "フィルターに入る前のVCO-1とVCO-2の混合比です。左いっぱいでVCO-1のみ、右いっぱいでVCO-2のみ、中央で同量になります。",
    ],
  ),
  [P.HPFCutoff]: help(
    "HPF Cutoff",
    [
      "The high-pass filter removes the lows below its frequency (20..1550 Hz).",
      "Raise it to thin out pads so they leave room for bass and kick.",
    ],
    "HPF カットオフ",
    [
      "ハイパス・フィルターはこの周波数より下の低域を削ります（20〜1550 Hz）。",
      "上げるとパッドが薄くなり、ベースやキックの居場所が空きます。",
    ],
  ),
  [P.VCFCutoff]: help(
    "VCF Cutoff",
    [
      "The low-pass filter's cutoff frequency (5 Hz..30 kHz): the main brightness control of the sound.",
      "Lower it for darker, rounder tones; the envelope, LFO and key follow move it from here.",
    ],
    "VCF カットオフ",
    [
      "ローパス・フィルターのカットオフ周波数です（5 Hz〜30 kHz）。音の明るさを決める中心的なつまみです。",
      "下げるほど暗く丸い音になります。エンベロープやLFO、キー・フォローはここを基準に動かします。",
    ],
  ),
  [P.VCFResonance]: help(
    "VCF Resonance",
    ["Emphasises the frequencies around the cutoff (0..1). High settings whistle and self-oscillate into a sine tone."],
    "VCF レゾナンス",
    ["カットオフ付近を強調します（0〜1）。上げるとピーキーになり、最大付近では自己発振してサイン波のように鳴ります。"],
  ),
  [P.VCFEnvSelect]: help(
    "VCF Envelope Select",
    [
      "Chooses which envelope sweeps the filter. ENV-2 also shapes the VCA, so choose ENV-1 to give the filter its own contour.",
    ],
    "VCF エンベロープ選択",
    [
      "フィルターを動かすエンベロープを選びます。ENV-2はVCAも動かすので、フィルター独自のカーブにしたい時はENV-1を選びます。",
    ],
    [
      ["ENV-1", "The filter follows ENV-1.", "ENV-1でフィルターを動かします。"],
      ["ENV-2", "The filter follows ENV-2, like the loudness.", "音量と同じENV-2で動かします。"],
    ],
  ),
  [P.VCFEnvPolarity]: help(
    "VCF Envelope Polarity",
    ["The direction of the envelope's sweep on the cutoff."],
    "VCF エンベロープ極性",
    ["エンベロープがカットオフを動かす向きです。"],
    [
      ["NRM", "The envelope opens the filter.", "エンベロープでフィルターが開きます。"],
      ["INV", "The envelope closes the filter from the set cutoff.", "設定したカットオフから閉じる方向に動きます。"],
    ],
  ),
  [P.VCFEnvAmount]: help(
    "VCF Envelope Amount",
    [
      "How far the chosen envelope moves the cutoff, up to about 9 octaves (shown 0..1).",
      "Combine a low cutoff with a high amount and a short decay for plucks and basses.",
    ],
    "VCF エンベロープ量",
    [
      "選んだエンベロープでカットオフをどれだけ動かすかです（最大約9オクターブ、表示は0〜1）。",
      "カットオフを低め、量を多め、ディケイを短くすると、プラックやベースの定番になります。",
    ],
  ),
  [P.VCFLFOAmount]: help(
    "VCF LFO-1 Amount",
    [
      "How far LFO-1 sweeps the cutoff, up to about 5.7 octaves (shown 0..1). Slow rates give evolving pads, fast ones a growl.",
    ],
    "VCF LFO-1 量",
    [
      "LFO-1でカットオフを揺らす深さです（最大約5.7オクターブ、表示は0〜1）。遅いレートでうねるパッド、速いレートで唸るような音になります。",
    ],
  ),
  [P.VCFKeyFollow]: help(
    "VCF Key Follow",
    [
      "How much the cutoff follows the keyboard (0..1). At 1 the tone stays equally bright across the keyboard; at 0 high notes sound duller.",
    ],
    "VCF キー・フォロー",
    [
      "カットオフが鍵盤の音程にどれだけ追従するかです（0〜1）。1では鍵盤全体で明るさが揃い、0では高音ほどこもって聞こえます。",
    ],
  ),
  [P.PulseWidth]: help(
    "Pulse Width",
    [
      "The width of the Pulse wave, from 50 % (square) at 0 down to a thin pulse.",
      "Narrow pulses sound nasal and reedy.",
    ],
    "パルス幅",
    [
      "Pulse波形の幅です。0で50 %（矩形波）、上げるほど細いパルスになります。",
      "細いパルスほど鼻にかかったリードのような音になります。",
    ],
  ),
  [P.PWMAmount]: help(
    "PWM Amount",
    [
      "How much the pulse width is modulated by the SOURCE (0..1). PWM from LFO-1 is the classic way to make a single VCO sound like a lush ensemble.",
    ],
    "PWM 量",
    [
      "SOURCEでパルス幅をどれだけ変調するかです（0〜1）。LFO-1でPWMをかけると、1つのVCOでも厚みのあるアンサンブルになります。",
    ],
  ),
  [P.PWMSource]: help(
    "PWM Source",
    ["What modulates the pulse width."],
    "PWM ソース",
    ["パルス幅を変調するソースを選びます。"],
    [
      ["ENV-1", "The width moves with ENV-1 on each note.", "ENV-1で発音ごとに幅が動きます。"],
      ["LFO-1", "The width sweeps with LFO-1: chorus-like movement.", "LFO-1で周期的に揺れ、コーラスのような動きに。"],
      ["KBD", "The width follows the keyboard.", "鍵盤の位置で幅が変わります。"],
    ],
  ),
  [P.PWMPolarity]: help(
    "PWM Polarity",
    ["The direction in which the source moves the pulse width."],
    "PWM 極性",
    ["ソースがパルス幅を動かす向きです。"],
    [
      ["NRM", "Normal direction.", "通常の向き。"],
      ["INV", "Inverted.", "逆向き。"],
    ],
  ),
  [P.XModManual]: help(
    "Cross Mod Manual",
    [
      "VCO-2 modulates the frequency of VCO-1 by this fixed amount (0..1).",
      "Produces clangorous, bell-like and metallic spectra; try with VCO-2 at a fixed pitch.",
    ],
    "クロスモジュレーション・マニュアル",
    [
      "VCO-2でVCO-1の周波数をこの一定量だけ変調します（0〜1）。",
      "ベルや金属的な複雑な倍音が生まれます。VCO-2の音程を固定して試してみてください。",
    ],
  ),
  [P.XModEnv1Amount]: help(
    "Cross Mod ENV-1",
    [
      "How much ENV-1 adds to the cross modulation depth (0..1), so the metallic colour can bloom or fade with each note.",
    ],
    "クロスモジュレーション ENV-1",
    [
      "ENV-1でクロスモジュレーションの深さをどれだけ加えるかです（0〜1）。発音ごとに金属的な響きが広がったり消えたりします。",
    ],
  ),
  [P.XModPolarity]: help(
    "Cross Mod Polarity",
    ["The direction in which ENV-1 changes the cross modulation depth."],
    "クロスモジュレーション極性",
    ["ENV-1がクロスモジュレーションの深さを変える向きです。"],
    [
      ["NRM", "ENV-1 adds depth.", "ENV-1で深くなります。"],
      ["INV", "ENV-1 takes depth away.", "ENV-1で浅くなります。"],
    ],
  ),
  [P.VCALevel]: help(
    "VCA Level",
    ["The output level of the tone, shaped by ENV-2. Use it to balance tones against each other."],
    "VCA レベル",
    ["ENV-2でかたち作られるトーンの出力レベルです。トーン同士の音量を揃えるのに使います。"],
  ),
  [P.VCALFOAmount]: help(
    "VCA LFO-1 Amount",
    ["How much LFO-1 moves the loudness (tremolo), 0..1. A square LFO gives a gated, rhythmic effect."],
    "VCA LFO-1 量",
    ["LFO-1で音量を揺らす深さ（トレモロ）です（0〜1）。矩形波のLFOならゲートのような刻みになります。"],
  ),
  [P.EGReset]: help(
    "Envelope Reset",
    ["Whether a new note restarts the envelopes from zero."],
    "エンベロープ・リセット",
    ["新しい音でエンベロープをゼロから始め直すかどうかを決めます。"],
    [
      [
        "On",
        "Every note restarts from near zero (a quick damp first); punchy.",
        "毎回ほぼゼロから始め直します（直前に素早く減衰）。歯切れよく。",
      ],
      [
        "Off",
        "Legato notes continue the envelope from where it is; smooth.",
        "レガートでは現在のレベルから続けます。滑らかに。",
      ],
    ],
  ),
  [P.Env1DynamicsOn]: help(
    "ENV-1 Dynamics",
    ["Lets key velocity scale ENV-1 by the DYNAMICS module's TIME and LEVEL settings."],
    "ENV-1 ダイナミクス",
    ["DYNAMICSモジュールのTIMEとLEVELに従って、ベロシティでENV-1を変化させます。"],
    [
      ["On", "Velocity acts on ENV-1.", "ベロシティがENV-1に効きます。"],
      ["Off", "ENV-1 ignores velocity.", "ベロシティを無視します。"],
    ],
  ),
  [P.Env2DynamicsOn]: help(
    "ENV-2 Dynamics",
    ["Lets key velocity scale ENV-2 (and so the loudness) by the DYNAMICS settings."],
    "ENV-2 ダイナミクス",
    ["DYNAMICSの設定に従って、ベロシティでENV-2（つまり音量）を変化させます。"],
    [
      ["On", "Velocity acts on ENV-2.", "ベロシティがENV-2に効きます。"],
      ["Off", "ENV-2 ignores velocity.", "ベロシティを無視します。"],
    ],
  ),
  [P.Env1Attack]: help(
    "ENV-1 Attack",
    ["Time for ENV-1 to rise to its peak after a key is pressed (about 2.5 ms..20 s)."],
    "ENV-1 アタック",
    ["鍵盤を押してからENV-1が最大値に達するまでの時間です（約2.5 ms〜20 秒）。"],
  ),
  [P.Env1Decay]: help(
    "ENV-1 Decay",
    [
      "Time for ENV-1 to fall from the peak to the sustain level.",
      "The readout uses the same time scale as ENV-2, so equal positions read alike on both envelopes.",
    ],
    "ENV-1 ディケイ",
    [
      "ENV-1が最大値からサステイン・レベルまで下がる時間です。",
      "表示はENV-2と同じ時間目盛りなので、同じ位置なら両エンベロープで同じ値が表示されます。",
    ],
  ),
  [P.Env1Sustain]: help(
    "ENV-1 Sustain",
    ["The level ENV-1 holds while the key stays down (0..1)."],
    "ENV-1 サステイン",
    ["鍵盤を押している間、ENV-1が保つレベルです（0〜1）。"],
  ),
  [P.Env1Release]: help(
    "ENV-1 Release",
    ["Time for ENV-1 to fall to zero after the key is released. The readout uses ENV-2's time scale."],
    "ENV-1 リリース",
    ["鍵盤を離してからENV-1がゼロに戻るまでの時間です。表示はENV-2と同じ時間目盛りです。"],
  ),
  [P.Env1KeyFollow]: help(
    "ENV-1 Key Follow",
    ["Makes ENV-1's times shorter on higher keys (0..1), as on acoustic instruments."],
    "ENV-1 キー・フォロー",
    ["高い鍵ほどENV-1の時間を短くします（0〜1）。生楽器のような自然な振る舞いになります。"],
  ),
  [P.Env2Attack]: help(
    "ENV-2 Attack",
    [
      "Time for ENV-2, the loudness envelope, to rise to full level (about 2.5 ms..20 s). Long attacks give swelling strings and pads.",
    ],
    "ENV-2 アタック",
    ["音量を決めるENV-2が最大に達するまでの時間です（約2.5 ms〜20 秒）。長くするとふくらむストリングスやパッドに。"],
  ),
  [P.Env2Decay]: help(
    "ENV-2 Decay",
    ["Time for ENV-2 to fall from full level to the sustain level (about 7.5 ms..20 s)."],
    "ENV-2 ディケイ",
    ["ENV-2が最大からサステイン・レベルまで下がる時間です（約7.5 ms〜20 秒）。"],
  ),
  [P.Env2Sustain]: help(
    "ENV-2 Sustain",
    ["The loudness held while the key stays down (0..1). Set it to 0 for plucked and percussive sounds."],
    "ENV-2 サステイン",
    ["鍵盤を押している間保たれる音量です（0〜1）。0にするとプラックや打楽器のように減衰します。"],
  ),
  [P.Env2Release]: help(
    "ENV-2 Release",
    ["Time for the sound to die away after the key is released (about 10 ms..19 s)."],
    "ENV-2 リリース",
    ["鍵盤を離してから音が消えるまでの時間です（約10 ms〜19 秒）。"],
  ),
  [P.Env2KeyFollow]: help(
    "ENV-2 Key Follow",
    ["Makes ENV-2's times shorter on higher keys (0..1): low notes ring longer, like a piano."],
    "ENV-2 キー・フォロー",
    ["高い鍵ほどENV-2の時間を短くします（0〜1）。ピアノのように低音ほど長く響きます。"],
  ),
  [P.DynamicsTime]: help(
    "Dynamics Time",
    [
      "How much key velocity shortens the envelope times (0..1) on envelopes whose DYNAMICS is On. Harder playing gives snappier attacks.",
    ],
    "ダイナミクス・タイム",
    [
      "DYNAMICSがOnのエンベロープで、ベロシティがどれだけ時間を短くするかです（0〜1）。強く弾くほどアタックが鋭くなります。",
    ],
  ),
  [P.DynamicsLevel]: help(
    "Dynamics Level",
    ["How much key velocity changes the envelope levels (0..1). At 0 every note is equally loud."],
    "ダイナミクス・レベル",
    ["ベロシティがエンベロープのレベルをどれだけ変えるかです（0〜1）。0ではどの強さで弾いても同じ音量です。"],
  ),
  [P.LFO1Rate]: help(
    "LFO-1 Rate",
    [
      "Speed of LFO-1 (0.02..65 Hz). With SYNC on it follows the host tempo as a note length.",
      "About 5 Hz suits vibrato; very slow rates give evolving sweeps.",
    ],
    "LFO-1 レート",
    [
      "LFO-1の速さです（0.02〜65 Hz）。SYNCをオンにするとホストのテンポに合わせた音符の長さで揺れます。",
      "ビブラートなら5 Hz前後、ごく遅くするとゆっくり変化するスイープになります。",
    ],
  ),
  [P.LFO1Wave]: help(
    "LFO-1 Waveform",
    ["The shape of LFO-1's movement."],
    "LFO-1 波形",
    ["LFO-1の揺れ方を決める波形です。"],
    [
      ["Triangle", "Smooth up and down: vibrato, sweeps.", "滑らかな上下。ビブラートやスイープに。"],
      ["Saw Up", "Rises then jumps back.", "上昇してから戻る。"],
      ["Saw Down", "Jumps up then falls.", "跳ね上がってから下降。"],
      ["Square", "Switches between two values: trills.", "2値の切り替え。トリルに。"],
      ["Random", "A new random value each cycle: sample & hold.", "周期ごとにランダムな値（サンプル＆ホールド）。"],
    ],
  ),
  [P.LFO1Delay]: help(
    "LFO-1 Delay",
    [
      "Time before LFO-1 fades in after a note starts (0..about 4 s). Gives the natural delayed vibrato of a singer or violinist.",
    ],
    "LFO-1 ディレイ",
    [
      "発音してからLFO-1がかかり始めるまでの時間です（0〜約4 秒）。歌手やバイオリンのような、遅れてかかる自然なビブラートに。",
    ],
  ),
  [P.MasterVolume]: help(
    "Master Volume",
    ["The instrument's overall output level (-30..0 dB). It is not stored with patches."],
    "マスター・ボリューム",
    ["楽器全体の出力レベルです（-30〜0 dB）。パッチには保存されません。"],
  ),
  [P.MasterTune]: help(
    "Master Tune",
    ["Tunes the whole instrument by up to ±100 cents, for playing along with recordings or acoustic instruments."],
    "マスター・チューン",
    ["楽器全体のチューニングを最大±100セント調整します。録音や生楽器と合わせる時に。"],
  ),
  [P.MasterDynamicsSens]: help(
    "Master Dynamics Sensitivity",
    [
      "Scales how strongly velocity acts everywhere (0..1). Lower it for a lighter touch; 0 makes the instrument ignore velocity.",
    ],
    "マスター・ダイナミクス・センス",
    ["ベロシティの効き具合を全体的に調整します（0〜1）。下げるとタッチの影響が軽くなり、0ではベロシティを無視します。"],
  ),
  [P.GlobalOversampling]: help(
    "Oversampling",
    [
      "Runs the voices at 2 or 4 times the host rate. Reduces aliasing on bright, high or synced sounds at the cost of CPU.",
    ],
    "オーバーサンプリング",
    [
      "ボイスをホストの2倍または4倍のレートで動かします。明るい音や高音、シンク音の折り返しノイズが減りますが、CPU負荷が増えます。",
    ],
    [
      ["Off", "Host rate: lightest.", "ホストのレート。最も軽い。"],
      ["2x", "Twice the rate.", "2倍のレート。"],
      ["4x", "Four times the rate: cleanest.", "4倍のレート。最もクリーン。"],
    ],
  ),
  [P.GlobalPolyphony]: help(
    "Polyphony",
    [
      "The number of voices each layer may use (8..24). More voices allow longer releases and bigger unison stacks but cost CPU.",
    ],
    "ポリフォニー",
    [
      "各レイヤーが使えるボイス数です（8〜24）。増やすと長いリリースや厚いユニゾンが可能になりますが、CPU負荷が増えます。",
    ],
  ),
  [P.PatchVolume]: help(
    "Patch Volume",
    ["The level of this patch (-12..+12 dB), stored with it, so patches can be levelled against each other."],
    "パッチ・ボリューム",
    ["このパッチの音量です（-12〜+12 dB）。パッチと一緒に保存されるので、パッチ間の音量を揃えられます。"],
  ),
  [P.EffectChainLock]: help(
    "Effect Chain Lock",
    ["While locked, loading a patch keeps the current effect chain instead of the patch's own effects."],
    "エフェクトチェーン・ロック",
    ["ロック中は、パッチを読み込んでもそのパッチのエフェクトではなく、現在のエフェクトチェーンを保持します。"],
  ),
};
