// Simplified and traditional Chinese conversion: several hundred character pairs written out
// here, converted in both directions word by word, character by character and through whole
// texts; several replacements, the user dictionary, partly replaced words, the record's file
// and the old code-pair arrays made from the glibc GB2312 and BIG5 charmaps.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "qvcl/chmap.h"
#include "qvcl/classifier.h"
#include "qvcl/gb2big5_tab.h"
#include "qvcl/tests/chmap_fixture.h"
#include "qvcl/tests/run_u_tokenizer.h"
#include "qvstd/d_string.h"
#include "qvstd/d_ustring.h"
#include "qvtest/qv_test_support.h"
#include "qvuni/u_tokenizer.h"

namespace {

// Simplified then traditional, one pair after the other. Only characters with one
// traditional form each, so both directions are one-to-one.
const char kPairs[] =
    "爱愛罢罷备備贝貝笔筆边邊宾賓补補财財参參蚕蠶产產长長尝嘗厂廠车車陈陳称稱惩懲齿齒虫蟲丑醜处處触觸"
    "传傳疮瘡闯闖创創词詞从從聪聰丛叢窜竄达達带帶单單担擔胆膽导導灯燈邓鄧敌敵递遞点點电電垫墊调調东東"
    "冻凍栋棟动動斗鬥独獨读讀断斷队隊对對吨噸夺奪堕墮儿兒尔爾饵餌贰貳罚罰阀閥饭飯飞飛废廢费費纷紛坟墳"
    "奋奮粪糞丰豐风風枫楓疯瘋冯馮缝縫讽諷凤鳳肤膚辐輻抚撫辅輔赋賦负負讣訃妇婦缚縛该該钙鈣盖蓋赶趕秆稈"
    "赣贛冈岡刚剛钢鋼纲綱岗崗镐鎬搁擱鸽鴿阁閣个個给給龚龔巩鞏贡貢钩鉤沟溝构構购購够夠蛊蠱顾顧刮颳关關"
    "观觀馆館惯慣贯貫广廣规規龟龜归歸闺閨轨軌诡詭贵貴刽劊滚滾锅鍋国國过過骇駭韩韓汉漢号號阂閡鹤鶴贺賀"
    "横橫轰轟鸿鴻红紅护護沪滬话話划劃画畫怀懷坏壞欢歡环環还還缓緩换換唤喚痪瘓焕煥涣渙黄黃谎謊挥揮辉輝"
    "毁毀贿賄秽穢会會烩燴汇匯讳諱诲誨绘繪荤葷浑渾获獲货貨祸禍击擊机機积積讥譏鸡雞绩績缉緝极極辑輯级級"
    "挤擠几幾蓟薊剂劑济濟计計记記际際继繼纪紀夹夾荚莢颊頰贾賈钾鉀价價驾駕歼殲监監坚堅笺箋间間艰艱缄緘"
    "茧繭检檢碱鹼拣揀捡撿简簡俭儉减減荐薦槛檻践踐贱賤见見键鍵舰艦剑劍饯餞渐漸溅濺涧澗将將浆漿蒋蔣桨槳"
    "奖獎讲講酱醬胶膠浇澆骄驕娇嬌搅攪铰鉸矫矯侥僥脚腳饺餃缴繳绞絞轿轎较較阶階节節洁潔结結诫誡届屆紧緊"
    "锦錦仅僅谨謹进進晋晉烬燼尽盡劲勁荆荊茎莖惊驚经經颈頸静靜镜鏡径徑痉痙竞競净淨纠糾厩廄旧舊驹駒举舉"
    "剧劇惧懼据據锯鋸绢絹觉覺决決诀訣绝絕钧鈞军軍骏駿开開凯凱颗顆壳殼课課垦墾恳懇抠摳库庫裤褲夸誇块塊"
    "侩儈宽寬矿礦旷曠况況亏虧岿巋窥窺馈饋溃潰扩擴阔闊蜡蠟腊臘莱萊来來赖賴蓝藍栏欄拦攔篮籃阑闌兰蘭澜瀾"
    "谰讕揽攬览覽懒懶缆纜烂爛滥濫捞撈劳勞涝澇乐樂镭鐳垒壘类類泪淚篱籬离離鲤鯉礼禮丽麗厉厲励勵砾礫历歷"
    "沥瀝隶隸俩倆联聯莲蓮连連镰鐮怜憐涟漣帘簾敛斂脸臉链鏈恋戀炼煉练練粮糧凉涼两兩辆輛谅諒疗療辽遼镣鐐"
    "猎獵临臨邻鄰鳞鱗凛凜赁賃龄齡铃鈴灵靈岭嶺领領馏餾刘劉龙龍聋聾咙嚨笼籠垄壟拢攏陇隴楼樓娄婁搂摟篓簍"
    "芦蘆卢盧颅顱庐廬炉爐掳擄卤鹵虏虜鲁魯赂賂禄祿录錄陆陸驴驢吕呂铝鋁侣侶屡屢缕縷虑慮滤濾绿綠峦巒挛攣"
    "孪孿滦灤乱亂抡掄轮輪伦倫仑侖沦淪纶綸论論萝蘿罗羅逻邏锣鑼箩籮骡騾骆駱络絡妈媽玛瑪码碼蚂螞马馬骂罵"
    "吗嗎买買麦麥卖賣迈邁脉脈瞒瞞馒饅蛮蠻满滿谩謾猫貓锚錨铆鉚贸貿没沒镁鎂门門闷悶们們锰錳梦夢谜謎弥彌"
    "觅覓绵綿缅緬庙廟灭滅悯憫闽閩鸣鳴铭銘谬謬谋謀亩畝钠鈉纳納难難挠撓脑腦恼惱闹鬧馁餒腻膩撵攆酿釀鸟鳥"
    "聂聶啮嚙镊鑷镍鎳柠檸狞獰宁寧拧擰泞濘钮鈕纽紐脓膿浓濃农農疟瘧诺諾欧歐鸥鷗殴毆呕嘔沤漚盘盤庞龐赔賠"
    "喷噴鹏鵬骗騙飘飄频頻贫貧苹蘋凭憑评評泼潑颇頗扑撲铺鋪朴樸谱譜栖棲凄淒脐臍齐齊骑騎岂豈启啟气氣弃棄"
    "讫訖牵牽钎釬铅鉛迁遷签簽谦謙钱錢钳鉗潜潛浅淺谴譴堑塹枪槍呛嗆墙牆蔷薔强強抢搶锹鍬桥橋乔喬侨僑翘翹"
    "窍竅窃竊钦欽亲親寝寢轻輕氢氫倾傾顷頃请請庆慶琼瓊穷窮趋趨区區躯軀驱驅龋齲颧顴权權劝勸却卻鹊鵲确確"
    "让讓饶饒扰擾绕繞热熱韧韌认認纫紉荣榮绒絨软軟锐銳闰閏润潤洒灑萨薩鳃鰓赛賽伞傘丧喪骚騷扫掃涩澀杀殺"
    "纱紗筛篩晒曬闪閃陕陝赡贍缮繕伤傷赏賞烧燒绍紹赊賒摄攝慑懾设設绅紳审審婶嬸肾腎渗滲声聲绳繩胜勝圣聖"
    "师師狮獅湿濕诗詩尸屍时時蚀蝕实實识識驶駛势勢适適释釋饰飾视視试試寿壽兽獸枢樞输輸书書赎贖属屬术術"
    "树樹竖豎数數帅帥双雙谁誰税稅顺順说說硕碩烁爍丝絲饲飼耸聳怂慫颂頌讼訟诵誦擞擻苏蘇诉訴肃肅虽雖随隨"
    "绥綏岁歲孙孫损損笋筍缩縮琐瑣锁鎖獭獺挞撻抬擡态態摊攤贪貪瘫癱滩灘坛壇谭譚谈談叹嘆汤湯烫燙涛濤绦絛"
    "讨討腾騰誊謄锑銻题題体體屉屜条條贴貼铁鐵厅廳听聽烃烴铜銅统統头頭秃禿图圖涂塗团團颓頹蜕蛻脱脫鸵鴕"
    "驮馱驼駝椭橢洼窪袜襪弯彎湾灣顽頑万萬网網韦韋违違围圍为為潍濰维維苇葦伟偉伪偽纬緯谓謂卫衛温溫闻聞"
    "纹紋稳穩问問瓮甕挝撾蜗蝸涡渦窝窩卧臥呜嗚钨鎢乌烏诬誣无無芜蕪吴吳坞塢雾霧务務误誤锡錫牺犧袭襲习習"
    "铣銑戏戲细細虾蝦辖轄峡峽侠俠狭狹厦廈吓嚇锨鍁鲜鮮纤纖咸鹹贤賢衔銜闲閑显顯险險现現献獻县縣馅餡羡羨"
    "宪憲线線厢廂镶鑲乡鄉详詳响響项項萧蕭嚣囂销銷晓曉啸嘯蝎蠍协協挟挾携攜胁脅谐諧写寫泻瀉谢謝锌鋅衅釁"
    "兴興汹洶锈鏽绣繡许許叙敘绪緒续續轩軒悬懸选選癣癬绚絢学學勋勳询詢寻尋驯馴训訓讯訊逊遜压壓鸦鴉鸭鴨"
    "哑啞亚亞讶訝阉閹烟煙盐鹽严嚴颜顏阎閻艳艷厌厭砚硯彦彥谚諺验驗鸯鴦杨楊扬揚疡瘍阳陽痒癢养養样樣钥鑰"
    "药藥爷爺页頁业業叶葉医醫铱銥颐頤遗遺仪儀彝彞蚁蟻艺藝亿億忆憶义義诣詣议議谊誼译譯异異绎繹荫蔭阴陰"
    "银銀饮飲樱櫻婴嬰鹰鷹应應缨纓莹瑩萤螢营營荧熒蝇蠅赢贏颖穎哟喲拥擁佣傭痈癰踊踴咏詠涌湧优優忧憂邮郵"
    "铀鈾犹猶诱誘舆輿鱼魚渔漁娱娛与與屿嶼语語狱獄誉譽预預驭馭鸳鴛渊淵辕轅园園员員圆圓缘緣远遠愿願约約"
    "跃躍粤粵悦悅阅閱郧鄖匀勻陨隕运運蕴蘊酝醞晕暈韵韻杂雜灾災载載攒攢暂暫赞贊赃贓凿鑿枣棗灶竈责責择擇"
    "则則泽澤贼賊赠贈轧軋铡鍘闸閘诈詐斋齋债債毡氈盏盞斩斬辗輾崭嶄栈棧战戰绽綻张張涨漲帐帳账賬胀脹赵趙"
    "蛰蟄辙轍锗鍺这這贞貞针針侦偵诊診镇鎮阵陣挣掙睁睜狰猙帧幀郑鄭证證织織职職执執纸紙挚摯掷擲帜幟质質"
    "终終肿腫众眾诌謅轴軸皱皺昼晝骤驟猪豬诸諸诛誅烛燭瞩矚嘱囑贮貯铸鑄驻駐专專砖磚转轉赚賺桩樁庄莊装裝"
    "妆妝壮壯状狀锥錐赘贅坠墜缀綴谆諄浊濁兹茲资資渍漬踪蹤综綜总總纵縱邹鄒诅詛组組钻鑽当當";

// One UTF-8 character at a time.
std::vector<std::string> characters_of(const std::string &text)
{
    // The lead byte alone gives the length: below 0x80 one byte, below 0xE0 two, below 0xF0 three,
    // otherwise four. 爱 starts with E7 and so takes three. The text has to be valid UTF-8, since
    // continuation bytes are not checked.
    std::vector<std::string> out;
    for (size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const size_t n = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        out.push_back(text.substr(i, n));
        i += n;
    }
    return out;
}

// Decodes one- to three-byte sequences into one unit each: 国 is E5 9B BD, giving 0x5000 | 0x6C0 |
// 0x3D = 0x56FD. There is no branch for four-byte sequences, so test texts must stay within
// U+FFFF.
std::u16string units_of(const std::string &utf8)
{
    std::u16string out;
    for (size_t i = 0; i < utf8.size();) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        uint32_t cp = b;
        size_t n = 1;
        if (b >= 0xE0) {
            cp = ((b & 0x0F) << 12) | ((utf8[i + 1] & 0x3F) << 6) | (utf8[i + 2] & 0x3F);
            n = 3;
        } else if (b >= 0xC0) {
            cp = ((b & 0x1F) << 6) | (utf8[i + 1] & 0x3F);
            n = 2;
        }
        out.push_back(static_cast<char16_t>(cp));
        i += n;
    }
    return out;
}

// The reverse of units_of, one unit at a time: 0x56FD gives E5 9B BD again. Surrogate pairs are
// not joined, and a 0 unit becomes a zero byte in the string.
std::string utf8_of(const std::u16string &units)
{
    std::string out;
    for (char16_t u : units) {
        if (u < 0x80) {
            out.push_back(static_cast<char>(u));
        } else if (u < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (u >> 6)));
            out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xE0 | (u >> 12)));
            out.push_back(static_cast<char>(0x80 | ((u >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
        }
    }
    return out;
}

// Takes the length from the string object rather than stopping at a 0 unit, because an answer with
// several replacements has 0 units inside it.
std::u16string whole_of(const d_ustring *s)
{
    return std::u16string(reinterpret_cast<const char16_t *>(get_buff_d_ustring(s)), last_c_d_ustring(s));
}

// ---------------------------------------------------------------- the fixture

class Gb2Big5Test : public qv_test::ChmapFixture {
  protected:
    // Runs once for the suite, so every test shares the same table and tokenizer and must leave
    // them unchanged. The base class goes first because full_, saved below, is inherited.
    static void SetUpTestSuite()
    {
        ChmapFixture::SetUpTestSuite();
        set_trace_build_classifier(0);
        const std::vector<std::string> chars = characters_of(kPairs);
        std::string forward, backward;
        std::map<std::string, std::string> simplified_of;
        // Characters alternate between simplified and traditional; the bound i + 1 keeps the
        // second of a pair inside the list.
        for (size_t i = 0; i + 1 < chars.size(); i += 2) {
            pairs_->push_back({chars[i], chars[i + 1]});
            // Each dictionary line is a key, a comma and its replacement. The second file swaps
            // the two, so every pair can be looked up from either side.
            forward += chars[i] + "," + chars[i + 1] + "\n";
            backward += chars[i + 1] + "," + chars[i] + "\n";
        }
        // Words whose conversion a character-by-character one would get wrong, a character
        // with two traditional forms, and a word only the direction-1 dictionary holds.
        forward += "头发,頭髮\n理发,理髮\n发,發|髮\n面条,麵條\n电脑,電腦\n";
        // Both 發 and 髮 lead back to 发, so this direction has one answer where the other has two.
        backward += "頭髮,头发\n發,发\n髮,发\n";
        qv_test::write_text_file(path("s2t.txt"), forward);
        qv_test::write_text_file(path("t2s.txt"), backward);
        ASSERT_EQ(save_chmap(path("map.chm").c_str(), full_), 1);
        // The direction-0 dictionary, traditional to simplified, comes first; the direction-1
        // dictionary is second and the character map last. Swapping the first two would turn every
        // conversion around.
        table_ = build_gb2big5_tab(path("t2s.txt").c_str(), path("s2t.txt").c_str(), path("map.chm").c_str());
        tokenizer_ = qv_test::init_run_u_tokenizer();
    }
    static void TearDownTestSuite()
    {
        rm_gb2big5_tab(table_, 0);
        rm_u_tokenizer_o(tokenizer_, 0);
        // Emptied so that a repeated run of the suite does not add the pairs a second time; the
        // check for repeated characters would then fail.
        pairs_->clear();
        ChmapFixture::TearDownTestSuite();
    }
    // The suite's set-up does not check what the builder returned, so each test does it before
    // using the table.
    void SetUp() override { ASSERT_NE(table_, nullptr); }

    // What gb2big5_str gives for one word: the number of replacements, and the replacements one
    // after the other, each ended by a 0 unit. With a count of 0 the string is empty, without even
    // a terminator.
    struct word_result {
        int count;
        std::u16string out;   // with its 0 units
    };
    // Looks up one word without any tokenizer. Direction 1 goes from simplified to traditional and
    // 0 the other way; per_character allows a word without an entry to be converted character by
    // character.
    static word_result word(const std::string &utf8, int direction, int per_character,
                            const gb2big5_tab *table = table_)
    {
        d_ustring *out = init_d_ustring(4);
        set_at_d_ustring(out, 0, 'x');   // cleared by the call
        // Kept in a variable because the call gets a pointer into it; c_str also supplies the
        // ending 0 unit.
        const std::u16string units = units_of(utf8);
        const int n = gb2big5_str(out, reinterpret_cast<const uint16_t *>(units.c_str()), table, direction,
                                  per_character);
        word_result r{n, whole_of(out)};
        free_d_ustring(out);
        return r;
    }
    // Converts a whole text through both the UCS-2 and the UTF-8 entry point and requires equal
    // results, so each test that uses it covers the two. A null user means no user dictionary.
    static std::string text(const std::string &utf8, int direction, int per_character,
                            const classifier *user = nullptr, const gb2big5_tab *table = table_)
    {
        d_ustring *out = init_d_ustring(4);
        const std::u16string units = units_of(utf8);
        EXPECT_EQ(simple_traditional_conversion_ucs2_buffer(out, reinterpret_cast<const uint16_t *>(units.c_str()),
                                                            tokenizer_, table, direction, per_character, user),
                  1);
        // The UCS-2 result becomes the expectation for the UTF-8 call that follows.
        std::string s = utf8_of(whole_of(out));
        free_d_ustring(out);
        d_string *bytes = init_d_string(4);
        EXPECT_EQ(simple_traditional_conversion_utf8_buffer(bytes, utf8.c_str(), full_, tokenizer_, table, direction,
                                                            per_character, user),
                  1);
        EXPECT_EQ(qv_test::bytes_of(bytes), s) << "the UTF-8 form converts as the UCS-2 one";
        free_d_string(bytes);
        return s;
    }

    static inline std::vector<std::pair<std::string, std::string>> *pairs_ =
        new std::vector<std::pair<std::string, std::string>>;
    static inline gb2big5_tab *table_ = nullptr;
    static inline u_tokenizer_o *tokenizer_ = nullptr;
};

// The form of a single replacement in a word_result. Several replacements are these strings
// joined: 發, 0, 髮, 0.
std::u16string terminated(const std::string &utf8)
{
    std::u16string u = units_of(utf8);
    u.push_back(0);
    return u;
}

TEST_F(Gb2Big5Test, EveryPairConvertsBothWays)
{
    // Without this a damaged pair list could leave the loop with little or nothing to check and
    // the test would still pass.
    ASSERT_GT(pairs_->size(), 600u);
    // One map counts both columns, so a character that is simplified in one pair and traditional
    // in another is also reported. Such a character would break the last check, where traditional
    // text must pass through direction 1 unchanged.
    std::map<std::string, int> seen;
    std::string simplified, traditional, spaced_simplified, spaced_traditional;
    for (const auto &[s, t] : *pairs_) {
        EXPECT_EQ(++seen[s], 1) << s << " twice";
        EXPECT_EQ(++seen[t], 1) << t << " twice";
        SCOPED_TRACE(s + t);
        EXPECT_EQ(word(s, 1, 0).out, terminated(t));
        EXPECT_EQ(word(t, 0, 0).out, terminated(s));
        EXPECT_EQ(word(s, 1, 0).count, 1);
        // The loop also builds each side twice, once as a single unbroken word and once with a
        // space after every character, for the whole-text checks below.
        simplified += s;
        traditional += t;
        spaced_simplified += s + " ";
        spaced_traditional += t + " ";
    }
    // One word of every character: no entry as a whole, so only character by character.
    EXPECT_EQ(word(simplified, 1, 0).count, 0);
    // Converted by characters, the whole run is still one answer with one 0 unit at its end.
    EXPECT_EQ(word(simplified, 1, 1).out, terminated(traditional));
    EXPECT_EQ(word(traditional, 0, 1).out, terminated(simplified));
    EXPECT_EQ(text(simplified, 1, 1), traditional);
    EXPECT_EQ(text(traditional, 0, 1), simplified);
    // One word per character: whole-word look-ups alone.
    EXPECT_EQ(text(spaced_simplified, 1, 0), spaced_traditional);
    EXPECT_EQ(text(spaced_traditional, 0, 0), spaced_simplified);
    // A traditional text is left alone by the simplified-to-traditional direction.
    EXPECT_EQ(text(spaced_traditional, 1, 1), spaced_traditional);
}

TEST_F(Gb2Big5Test, SeveralReplacementsAreAllGivenAndTheFirstIsWritten)
{
    // 发 is listed with 發|髮, so the word look-up reports two answers in the order of the dictionary
    // line. The text conversion has to choose one and takes the first.
    const word_result r = word("发", 1, 0);
    EXPECT_EQ(r.count, 2);
    EXPECT_EQ(r.out, terminated("發") + terminated("髮"));
    EXPECT_EQ(text("发", 1, 0), "發");
    // Whole words win over their characters.
    EXPECT_EQ(text("头发 理发 发", 1, 1), "頭髮 理髮 發");
    // Works with per_character 0, so the word entry answers by itself here.
    EXPECT_EQ(text("頭髮", 0, 0), "头发");
}

TEST_F(Gb2Big5Test, TextBetweenAroundAndWithoutTokensIsKept)
{
    struct text_case {
        std::string in, want;
        int per_character;
    };
    // Spaces, tabs and full-width punctuation must come through exactly, including runs at either
    // end. 国家 has no entry as a word: with per_character 1 国 becomes 國 and 家 stays, with 0 the
    // word is left alone. In "abc 国 xyz" the single character is itself a whole word, so 0 is
    // enough.
    const text_case cases[] = {
        {"", "", 1},
        {"   ", "   ", 1},
        {" \t,. ", " \t,. ", 0},
        {"  国家，电脑。 ", "  國家，電腦。 ", 1},
        {"abc 国 xyz  ", "abc 國 xyz  ", 0},
        {"人民", "人民", 1},          // no character has an entry
        {"国家 人民", "國家 人民", 1},
        {"国家", "国家", 0},          // no entry as a whole word
    };
    for (const text_case &c : cases)
        EXPECT_EQ(text(c.in, 1, c.per_character), c.want) << c.in;
}

TEST_F(Gb2Big5Test, DirectionsConsultTheirOwnDictionaries)
{
    // 电脑 is only in the direction-1 dictionary.
    EXPECT_EQ(word("电脑", 1, 0).out, terminated("電腦"));
    EXPECT_EQ(word("电脑", 0, 0).count, 0);
    // The 'x' that word() put into the string must be gone even though nothing was found.
    EXPECT_EQ(word("电脑", 0, 0).out, u"");
    EXPECT_EQ(text("电脑", 0, 0), "电脑");
    // 電腦 is no key of the direction-0 dictionary, but 電 and 腦 are, so per_character 1 still
    // reaches 电脑.
    EXPECT_EQ(word("電腦", 0, 1).out, terminated("电脑"));
    EXPECT_EQ(word("", 1, 1).count, 0);
}

TEST_F(Gb2Big5Test, PartlyReplacedWordsAreKeptWhicheverCharacterLacksAnEntry)
{
    struct partial {
        std::string in;
        int count;
        std::string out;
    };
    // The count is 1 as soon as one character was replaced; characters without an entry are copied
    // into the answer. Only a word in which nothing was replaced gives 0.
    const partial cases[] = {
        {"国人", 1, "國人"},        // the last character has no entry
        {"中国人民", 1, "中國人民"},
        {"人国", 1, "人國"},
        {"国家", 1, "國家"},
        {"人民", 0, ""},            // nothing replaced: no answer
    };
    for (const partial &c : cases) {
        const word_result r = word(c.in, 1, 1);
        EXPECT_EQ(r.count, c.count) << c.in;
        // The empty expectation is no units at all, not terminated(""), which would be one 0 unit.
        EXPECT_EQ(r.out, c.count == 0 ? u"" : terminated(c.out)) << c.in;
    }
    EXPECT_EQ(text("中国人民 爱国", 1, 1), "中國人民 愛國");
}

TEST_F(Gb2Big5Test, WordsAlikeOnTheBytesAThinnedKeyKeepsAreNotTheEntry)
{
    // 为 (E4 B8 BA) and 人 (E4 BA BA) differ only in the byte a thinned key of nine skips.
    qv_test::write_text_file(path("near_s2t.txt"), "中国人,中國人\n");
    // The builder takes a file for each direction, and the small table gets exactly one word in
    // each. The suite's table would not do, as it also holds single characters.
    qv_test::write_text_file(path("near_t2s.txt"), "中國人,中国人\n");
    gb2big5_tab *table =
        build_gb2big5_tab(path("near_t2s.txt").c_str(), path("near_s2t.txt").c_str(), path("map.chm").c_str());
    ASSERT_NE(table, nullptr);
    // Shows that the entry can be found, so that the zeros below mean a refused look-alike and not
    // an empty table.
    EXPECT_EQ(word("中国人", 1, 0, table).out, terminated("中國人"));
    EXPECT_EQ(word("中国为", 1, 0, table).count, 0);
    // The same miss through the text conversion: the word is written unchanged.
    EXPECT_EQ(text("中国为", 1, 0, nullptr, table), "中国为");
    EXPECT_EQ(word("中國為", 0, 0, table).count, 0);
    rm_gb2big5_tab(table, 0);
}

TEST_F(Gb2Big5Test, TheUserDictionaryIsConsultedFirst)
{
    // Both entries replace a word by itself. 国家 is thereby kept simplified, since its first
    // replacement is 国家 and the characters are not tried; 爱 is kept although the main table has 愛.
    // 国 is not in the user dictionary and falls through to 國.
    qv_test::write_text_file(path("user.txt"), "国家,国家|國家\n爱,爱\n");
    classifier *user = build_classifier_with_strings(path("user.txt").c_str(), '/', ',', 1);
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(text("国家 爱 国", 1, 1, user), "国家 爱 國");
    // The conversions only borrow the user dictionary, so the test removes it.
    rm_classifier(user, 0);
}

TEST_F(Gb2Big5Test, RecordWrittenAndReadBackConvertsAlike)
{
    const std::string bytes = qv_test::bytes_written_by([](FILE *f) { EXPECT_EQ(write_gb2big5_tab(f, table_), 1); });
    // The record opens with its type and then its version, four little-endian bytes each.
    EXPECT_EQ(bytes.substr(0, 8), qv_test::le32(98108338) + qv_test::le32(2));
    gb2big5_tab *back = qv_test::read_from_bytes(bytes, read_gb2big5_tab);
    ASSERT_NE(back, nullptr);
    // The map that was read in has one use, the table's own.
    EXPECT_EQ(get_chmap_gb2big5(back)->top.count, 1u);
    // Mixes a word entry, a word converted in part, a character with two replacements, full-width
    // punctuation and a leading run of spaces.
    const std::string sample = "  头发 中国人民，电脑 发 " + pairs_->front().first;
    for (int direction : {0, 1})
        for (int per_character : {0, 1})
            EXPECT_EQ(text(sample, direction, per_character, nullptr, back),
                      text(sample, direction, per_character, nullptr, table_));
    rm_gb2big5_tab(back, 0);

    // The save and load functions work on named files, unlike the stream functions above; the
    // loaded table must convert the sample alike.
    ASSERT_EQ(save_gb2big5_tab(path("table.g2b").c_str(), table_), 1);
    back = load_gb2big5_tab(path("table.g2b").c_str());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(text(sample, 1, 1, nullptr, back), text(sample, 1, 1));
    rm_gb2big5_tab(back, 0);
    {
        // Another version, another type, no file: null without a message.
        qv_test::ErrorRecorder errors;
        // Only bytes 4 to 7, the version, are replaced; the rest of the record is intact, so the
        // refusal can come only from the version.
        EXPECT_EQ(qv_test::read_from_bytes(bytes.substr(0, 4) + qv_test::le32(1) + bytes.substr(8), read_gb2big5_tab),
                  nullptr);
        EXPECT_EQ(qv_test::read_from_bytes(qv_test::le32(98108339) + bytes.substr(4), read_gb2big5_tab), nullptr);
        EXPECT_EQ(qv_test::read_from_bytes(std::string(), read_gb2big5_tab), nullptr);
        EXPECT_EQ(load_gb2big5_tab(path("absent.g2b").c_str()), nullptr);
        qv_test::write_text_file(path("bare.g2b"), bytes);   // no file header
        EXPECT_EQ(load_gb2big5_tab(path("bare.g2b").c_str()), nullptr);
        // Has to stand before the cuts below, because failures inside a part are not required to
        // be silent.
        EXPECT_EQ(errors.count(), 0u);
        // A cut record fails in a part, never giving a table.
        for (size_t cut : {size_t{8}, size_t{40}, bytes.size() / 3, bytes.size() - 1})
            EXPECT_EQ(qv_test::read_from_bytes(bytes.substr(0, cut), read_gb2big5_tab), nullptr) << cut;
        // The format cannot mark a part absent: the writer refuses, naming it.
        gb2big5_tab without = *table_;
        without.map = nullptr;
        FILE *sink = tmpfile();
        EXPECT_EQ(write_gb2big5_tab(sink, &without), 0);
        EXPECT_EQ(errors.last(), "Conversion table without its character map: not written");
        // Copied afresh to bring the map back, so that the second refusal is due to the dictionary
        // alone.
        without = *table_;
        without.direction0 = nullptr;
        EXPECT_EQ(write_gb2big5_tab(sink, &without), 0);
        EXPECT_EQ(errors.last(), "Conversion table without its direction-0 dictionary: not written");
        fclose(sink);
    }
    qv_test::run_write_failure_loop([](FILE *f) { return write_gb2big5_tab(f, table_) == 1; }, 48);
}

TEST_F(Gb2Big5Test, OldPairArraysFromTheGlibcCharmaps)
{
    // GB2312 and BIG5 codes of the same code point, GB in its 94×94 form.
    std::map<uint32_t, uint32_t> big5_of_point;
    // Keeps only two-byte codes that convert both ways. An entry marked irreversible would break
    // the check that each GB code comes back from its Big5 code.
    for (const qv_test::charmap_entry &e : qv_test::read_glibc_charmap("BIG5"))
        if (e.bytes.size() == 2 && !e.irreversible)
            big5_of_point[e.code_point] = qv_test::bytes_code(e.bytes);
    // The text starts with two lines that are not pairs, one without columns and one whose first
    // code is not hexadecimal. They are not put into expected, and the build must succeed despite
    // them.
    std::string text = "short line\n0xZZZZ\t0x1234\n";
    std::map<uint32_t, uint32_t> expected;   // GB code to Big5 code
    for (const qv_test::charmap_entry &e : qv_test::read_glibc_charmap("GB2312")) {
        auto found = big5_of_point.find(e.code_point);
        if (e.bytes.size() != 2 || e.irreversible || found == big5_of_point.end())
            continue;
        const uint32_t gb = qv_test::bytes_code(e.bytes);
        // The charmap gives GB codes with the high bit set in both bytes, while the pair file has
        // them without: 0xD6D0 is written as 0x5650. The table is then asked with the full code,
        // so the builder has to add 0x8080 again.
        text += qv_test::hex(gb - 0x8080, 4) + "\t" + qv_test::hex(found->second, 4) + "\n";
        expected[gb] = found->second;
    }
    // Guards against charmaps that were read as empty or nearly so, which would leave the loop
    // below without work.
    ASSERT_GT(expected.size(), 4000u);
    FILE *in = qv_test::stream_of(text);
    gb2big5_tab *old = build_gb2big5_tab_old(in);
    fclose(in);
    ASSERT_NE(old, nullptr);
    for (const auto &[gb, big5] : expected) {
        EXPECT_EQ(gb2big5(gb, old), big5);
        EXPECT_EQ(big52gb(big5, old), gb);
    }
    EXPECT_EQ(gb2big5(0x41, old), 0x41u);           // unpaired: the identity
    EXPECT_EQ(gb2big5(0xD6D0, old), 0xA4A4u);       // 中
    EXPECT_EQ(big52gb(0xA4A4, old), 0xD6D0u);
    EXPECT_EQ(big52gb(0xB0EA, old), 0xB0EAu);       // 國: the same code point is not in GB2312
    // 70000 lies beyond the 65536 entries and must be returned as it is, without indexing the
    // array.
    EXPECT_EQ(gb2big5(70000, old), 70000u);         // outside the arrays
    // The loop also returns the bytes of the complete write, which the layout checks use.
    const std::string bytes = qv_test::run_write_failure_loop([&](FILE *f) { return write_gb2big5_tab_old(f, old) == 1; }, 32);
    // Each of the 65536 codes takes two four-byte numbers, 524288 bytes in all. Code c starts at
    // byte 8 * c.
    ASSERT_EQ(bytes.size(), 65536u * 8);
    EXPECT_EQ(bytes.substr(8 * 0xA4A4, 4), qv_test::le32(0xD6D0));   // Big5-indexed first
    // The second number of an entry is indexed by the GB code, hence the offset of 4 within the
    // eight bytes.
    EXPECT_EQ(bytes.substr(8 * 0xD6D0 + 4, 4), qv_test::le32(0xA4A4));
    gb2big5_tab *back = qv_test::read_from_bytes(bytes, read_gb2big5_tab_old);
    ASSERT_NE(back, nullptr);
    // Every seventh code is compared, paired and unpaired ones alike, so the identity entries must
    // also survive the round trip.
    for (uint32_t code = 0; code < 65536; code += 7)
        ASSERT_EQ(gb2big5(code, back), gb2big5(code, old)) << code;
    rm_gb2big5_tab(back, 0);
    qv_test::ErrorRecorder errors;
    // The old layout has no type or version in front, so a short file is recognised only when the
    // bytes run out.
    EXPECT_EQ(qv_test::read_from_bytes(bytes.substr(0, bytes.size() - 1), read_gb2big5_tab_old), nullptr);
    EXPECT_EQ(errors.last(), "Truncated conversion table\n");
    rm_gb2big5_tab(old, 0);
}

}  // namespace
